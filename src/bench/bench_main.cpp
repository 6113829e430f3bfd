/*
 * Recognises a benchmark command line and runs the hash or the tree benchmark. The request is
 * tested on the narrow arguments, while the run reads the command line again as UTF-8 and parses
 * that. A parser reports a refusal through its error text, which is printed with the usage before
 * anything is timed; an exception during the run becomes kExitFailed.
 */
#include "bench/bench_main.h"

#include <fmt/format.h>

#include <exception>
#include <string>
#include <vector>

#include "bench/bench_console.h"
#include "bench/bench_exit.h"
#include "bench/bench_options.h"
#include "bench/hash_bench.h"
#include "bench/tree_bench.h"
#include "util/args.h"
#include "util/logging.h"
#include "util/str.h"

namespace bench {
namespace {

std::vector<std::string> utf8_arguments(int argc, char** argv) {
    std::vector<std::string> arguments = args::utf8_process_arguments();
    if (arguments.empty())
        arguments.assign(argv, argv + argc);
    return arguments;
}

bool hashbench_requested(const std::vector<std::string>& arguments) {
    // Starts at 1 because the first argument is the program's own name.
    for (size_t i = 1; i < arguments.size(); ++i)
        if (str::equals_ignoring_ascii_case(arguments[i], "--hashbench") ||
            str::equals_ignoring_ascii_case(arguments[i], "/hashbench"))
            return true;
    return false;
}

int run_mode(const std::vector<std::string>& arguments, BenchConsole& console) {
    // The hash switch wins wherever it stands, also beside /benchmark, which its parser then
    // skips.
    if (hashbench_requested(arguments)) {
        const HashBenchOptions options = parse_hashbench_options(arguments, available_physical_memory());
        if (!options.error.empty()) {
            console.err(fmt::format("{}\n{}", options.error, kUsage));
            return kExitUsage;
        }
        return run_hashbench(options, console);
    }
    const BenchOptions options = parse_options(arguments);
    if (!options.error.empty()) {
        console.err(fmt::format("{}\n{}", options.error, kUsage));
        return kExitUsage;
    }
    return run_tree_bench(options, console);
}

}  // namespace

bool wants_hashbench(int argc, char** argv) {
    return args::any_equals(argc, argv, {"--hashbench", "/hashbench"});
}

bool is_requested(int argc, char** argv) {
    return args::any_equals(argc, argv, {"/benchmark", "--benchmark", "-benchmark"}) || wants_hashbench(argc, argv);
}

int run(int argc, char** argv) {
    // The log scope and the console are made outside the try block so that the handler can still
    // write to both.
    LogScope scope;
    BenchConsole console;
    try {
        return run_mode(utf8_arguments(argc, argv), console);
    } catch (const std::exception& e) {
        logging::error("error: {}", e.what());
        console.err(fmt::format("error: {}\n", e.what()));
        return kExitFailed;
    }
}

}  // namespace bench
