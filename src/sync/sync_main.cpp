#include "sync/sync_main.h"

#include "util/args.h"
#include "util/console.h"

namespace sync {

bool is_requested(int argc, char** argv) {
    return args::any_equals(argc, argv, {"/sync", "--sync", "-sync"});
}

int run() {
    console::write_line("corvanta: the /sync mode is not available in this build");
    return 3;
}

}  // namespace sync
