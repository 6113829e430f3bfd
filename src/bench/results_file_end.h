#pragma once
// The last step of both benchmark forms: the results file closed, and what
// the user is told of it. A row that never reached the disk is a failure.
#include <fmt/format.h>

#include <string>

#include "bench/bench_console.h"
#include "bench/bench_exit.h"
#include "bench/csv_file.h"

namespace bench {

inline int close_results_file(csv::AppendFile& file, const std::string& outFile, BenchConsole& console) {
    if (!file.close()) {
        console.err(fmt::format("could not write --out file: {}\n", outFile));
        return kExitFailed;
    }
    console.out(fmt::format("  appended to {}\n", outFile));
    return kExitSuccess;
}

}  // namespace bench
