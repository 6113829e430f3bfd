#include "bench/bench_main.h"

#include "util/args.h"
#include "util/console.h"
#include "util/exit_codes.h"

namespace bench {

bool wants_hashbench(int argc, char** argv) {
    return args::any_equals(argc, argv, {"--hashbench", "/hashbench"});
}

bool is_requested(int argc, char** argv) {
    return args::any_equals(argc, argv, {"/benchmark", "--benchmark", "-benchmark"}) || wants_hashbench(argc, argv);
}

int run(int, char**) {
    console::write_line("corvanta: the /benchmark mode is not available in this build");
    return exit_code::ModeUnavailable;
}

}  // namespace bench
