#include "win/update_apply.h"

#include "util/args.h"
#include "util/console.h"
#include "util/exit_codes.h"

namespace update_apply {

bool is_requested(int argc, char** argv) {
    return args::any_equals(argc, argv, {"/apply-update"});
}

int run() {
    console::write_line("corvanta: the /apply-update mode is not available in this build");
    return exit_code::ModeUnavailable;
}

}  // namespace update_apply
