#include "report/report_main.h"

#include "util/args.h"
#include "util/console.h"
#include "util/exit_codes.h"

namespace report {

bool is_requested(int argc, char** argv) {
    return args::any_equals(argc, argv, {"/report", "--report", "-report"});
}

int run() {
    console::write_line("corvanta: the /report mode is not available in this build");
    return exit_code::ModeUnavailable;
}

}  // namespace report
