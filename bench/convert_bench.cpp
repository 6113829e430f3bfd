// Times the converter engine as a compared file meets it, and prints
//   convert miss seconds <s> output_bytes <n> memory_above_idle_mb <m>
//   convert hit seconds <s>
//   convert prune files <n> deleted <n> seconds <s>
//   convert_bench SOURCE SCRATCH HELPER PRUNE_FOLDER PRUNE_CAP_BYTES [RUNS]
// The miss runs HELPER as the converter writing as many bytes as SOURCE holds
// to standard output into a fresh cache under SCRATCH; the hits then find
// SOURCE there (one hash pass and a lookup); the prune trims PRUNE_FOLDER.
#include <windows.h>
#include <psapi.h>
#include <shellapi.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "conv/converter_cache.h"
#include "conv/converter_engine.h"
#include "util/console.h"
#include "util/process_runner.h"
#include "util/status_io.h"
#include "util/str.h"

namespace {

constexpr double kMegabyte = 1024.0 * 1024.0;

size_t working_set() {
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof(memory);
    return GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof(memory)) ? memory.WorkingSetSize : 0;
}

size_t peak_working_set() {
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof(memory);
    return GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof(memory)) ? memory.PeakWorkingSetSize : 0;
}

size_t count_files(const std::filesystem::path& folder) {
    size_t count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        count += entry.is_regular_file(error) ? 1 : 0;
    return count;
}

}  // namespace

int main() {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc < 6) {
        console::write_line("usage: convert_bench SOURCE SCRATCH HELPER PRUNE_FOLDER PRUNE_CAP_BYTES [RUNS]");
        return 2;
    }
    const std::filesystem::path source = argv[1];
    const std::filesystem::path scratch = argv[2];
    const std::filesystem::path helper = argv[3];
    const std::filesystem::path pruneFolder = argv[4];
    const uint64_t pruneCap = _wcstoui64(argv[5], nullptr, 10);
    const int runs = argc > 6 ? _wtoi(argv[6]) : 3;
    LocalFree(argv);

    std::error_code error;
    const std::filesystem::path cache = scratch / L"convcache";
    std::filesystem::remove_all(cache, error);
    const uint64_t sourceBytes = std::filesystem::file_size(source, error);
    ConverterEngine engine(cache, 0);
    const ConverterRule rule{"bench", "*", str::to_utf8(proc::quote_arg(helper.native())) + " spew " +
                                              std::to_string(sourceBytes) + " 0 %src%",
                             3600, true};

    const size_t idle = working_set();
    bench_tools::Stopwatch watch;
    const ConversionResult miss = engine.convert(source, rule, NullStatusIO::instance());
    const double missSeconds = watch.lap();
    if (miss.status != ConversionStatus::Converted || miss.fromCache) {
        console::write_line("miss failed: " + miss.errorText);
        return 1;
    }
    const uint64_t outputBytes = std::filesystem::file_size(miss.output, error);
    console::write_line(fmt::format("convert miss seconds {:.3f} output_bytes {} memory_above_idle_mb {:.1f}",
                                    missSeconds, outputBytes,
                                    static_cast<double>(peak_working_set() - idle) / kMegabyte));

    double best = 0;
    for (int run = 0; run < runs; ++run) {
        watch.lap();
        const ConversionResult hit = engine.convert(source, rule, NullStatusIO::instance());
        const double seconds = watch.lap();
        if (!hit.fromCache) {
            console::write_line("expected a cache hit: " + hit.errorText);
            return 1;
        }
        if (run == 0 || seconds < best)
            best = seconds;
    }
    console::write_line(fmt::format("convert hit seconds {:.3f}", best));
    std::filesystem::remove_all(cache, error);

    const size_t before = count_files(pruneFolder);
    watch.lap();
    conv::prune_converter_cache(pruneFolder, pruneCap, std::vector<std::wstring>{});
    const double pruneSeconds = watch.lap();
    const size_t after = count_files(pruneFolder);
    console::write_line(
        fmt::format("convert prune files {} deleted {} seconds {:.3f}", before, before - after, pruneSeconds));
    return 0;
}
