// Times the byte comparison of two binary files, as a binary pair is compared
// before it is shown, and prints
//   binary identical <0|1> first_difference <offset|-> seconds <s>
//   binary_bench LEFT RIGHT [RUNS]
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <filesystem>

#include "bench_support.h"
#include "file/byte_compare.h"
#include "util/console.h"
#include "util/status_io.h"

int main() {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc < 3) {
        console::write_line("usage: binary_bench LEFT RIGHT [RUNS]");
        return 2;
    }
    const std::filesystem::path left = argv[1];
    const std::filesystem::path right = argv[2];
    const int runs = argc > 3 ? _wtoi(argv[3]) : 3;
    LocalFree(argv);

    double best = 0;
    ByteCompareResult result;
    for (int run = 0; run < runs; ++run) {
        bench_tools::Stopwatch watch;
        if (compareFilesByteByByte(left, right, result, NullStatusIO::instance()) != byte_compare::Compared) {
            console::write_line("cannot read the files");
            return 1;
        }
        const double seconds = watch.lap();
        if (run == 0 || seconds < best)
            best = seconds;
    }
    console::write_line(fmt::format("binary identical {} first_difference {} seconds {:.3f}", result.identical ? 1 : 0,
                                    result.offsetValid ? std::to_string(result.firstDifference) : std::string("-"),
                                    best));
    bench_tools::printPeakMemory();
    return 0;
}
