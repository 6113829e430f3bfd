#include "sync/sync_main.h"

#include "util/args.h"
#include "util/console.h"
#include "util/exit_codes.h"

namespace sync {

bool is_requested(int argc, char** argv) {
    return args::any_equals(argc, argv, {"/sync", "--sync", "-sync"});
}

int run() {
    console::write_line("corvanta: the /sync mode is not available in this build");
    return exit_code::ModeUnavailable;
}

}  // namespace sync
