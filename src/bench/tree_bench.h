#pragma once
// The timed comparison of two folders (tree mode) or two files (file mode).
#include "bench/bench_options.h"

class BenchConsole;

namespace bench {

// Runs the comparisons, prints the runs and results and appends the CSV row;
// the exit code of the mode.
int run_tree_bench(const BenchOptions& options, BenchConsole& console);

}  // namespace bench
