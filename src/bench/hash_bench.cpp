/*
 * Times three checksums over one buffer in memory, in blocks and in a single call, and prints the
 * medians with their rates. run_hashbench fills the buffer, measures each algorithm in both forms
 * and sets the block times against those of CRC-32. The checksums run into one sum that is printed
 * at the end, which gives the measured work a visible result. When an output file is named, the
 * same rows are appended to it as CSV.
 */
#include "bench/hash_bench.h"

#include <windows.h>
#include <zlib.h>

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "bench/bench_console.h"
#include "bench/bench_exit.h"
#include "bench/bench_stats.h"
#include "bench/csv_file.h"
#include "bench/results_file_end.h"
#include "bench/timing_status_io.h"
#include "util/logging.h"
#include "util/program_version.h"
#include "util/str.h"
#include "util/xxh3.h"

namespace bench {
namespace {

constexpr uint64_t kLcgStart = 11400714819323198485ull;
constexpr uint64_t kLcgMultiplier = 6364136223846793005ull;
constexpr uint64_t kLcgIncrement = 1442695040888963407ull;
// The low bits of such a generator repeat after short periods (the lowest merely alternates), so
// the byte is taken from higher up.
constexpr unsigned kLcgByteShift = 33;
// Runs from this count on lose their first, the warm-up.
constexpr size_t kRunsWithWarmup = 3;
// Rates are in decimal gigabytes although the buffer is sized in MiB: 256 MiB are 268435456 bytes,
// which in 100 ms make 2.68 GB/s.
constexpr double kBytesPerGb = 1e9;
constexpr char kCsvHeader[] =
    "label,algorithm,size_mb,block_kb,repeat,chunk_ms,chunk_gbs,oneshot_ms,oneshot_gbs,speedup_vs_crc32,version,"
    "build";

// Never reset, so it keeps growing over the runs of the process. It is a plain integer without a
// lock: the measured runs have to stay on one thread.
uint64_t sink = 0;

// A borrowed view; the memory has to outlive it.
struct Buffer {
    const uint8_t* data;
    size_t size;
};

// Hands the step consecutive blocks, the last one shorter when the size is no multiple: 100 bytes
// in blocks of 32 give 32, 32, 32 and 4. The block must be above 0, or the offset would never
// advance. An empty buffer makes no call.
template <typename Step>
void for_each_block(const Buffer& buffer, size_t block, Step step) {
    for (size_t offset = 0; offset < buffer.size; offset += std::min(block, buffer.size - offset))
        step(buffer.data + offset, std::min(block, buffer.size - offset));
}

uint64_t crc_over(const Buffer& buffer, size_t block) {
    // The null call yields the starting value, and each later call carries the checksum on.
    // crc32_z takes its length as size_t, so a single call can also cover a buffer beyond 32 bits.
    uLong crc = crc32_z(0, Z_NULL, 0);
    for_each_block(buffer, block, [&crc](const uint8_t* data, size_t length) { crc = crc32_z(crc, data, length); });
    return crc;
}

// Streamed as files are hashed.
uint64_t xxh3_64_over(const Buffer& buffer, size_t block) {
    xxh3::Stream64 stream;
    for_each_block(buffer, block, [&](const uint8_t* data, size_t length) { stream.update(data, length); });
    return stream.digest();
}

uint64_t xxh3_128_over(const Buffer& buffer, size_t block) {
    const Xxh3Kernels& kernels = xxh3::kernels();
    // Creating and resetting the state happens within the timed span, once for each run.
    const Xxh3StateHolder state = Xxh3StateHolder::create();
    kernels.reset128(state.get());
    for_each_block(buffer, block,
                   [&](const uint8_t* data, size_t length) { kernels.update128(state.get(), data, length); });
    uint64_t high = 0;
    uint64_t low = 0;
    kernels.digest128(state.get(), &high, &low);
    return high ^ low;
}

struct Algorithm {
    const char* name;
    uint64_t (*over)(const Buffer&, size_t block);
};

// CRC-32 has to stay first: the table and the CSV both take the first row as the base of the
// speedup.
constexpr Algorithm kAlgorithms[] = {
    {"crc32 (zlib)", crc_over},
    {"xxh3-64", xxh3_64_over},
    {"xxh3-128", xxh3_128_over},
};

// Median milliseconds of the runs in blocks and of those in a single call.
struct Row {
    const char* name;
    double chunkMs;
    double onceMs;
};

// Times each run, adding its checksum to the sink; the median of the runs
// after the warm-up.
double timed_median(int32_t repeat, const std::function<uint64_t()>& measured) {
    std::vector<double> runs;
    for (int32_t run = 0; run < repeat; ++run) {
        const int64_t start = performance_ticks();
        sink += measured();
        const int64_t end = performance_ticks();
        // 25000 ticks at 10 MHz come out as 2.5 ms.
        runs.push_back(static_cast<double>(end - start) * 1000.0 / static_cast<double>(performance_frequency()));
    }
    // Dropped here because median, unlike min_median, counts every value it gets.
    if (runs.size() >= kRunsWithWarmup)
        runs.erase(runs.begin());
    return median(runs);
}

// A time of 0, from a run too short for the counter, gives 0 here instead of an infinite rate.
double quotient(double dividend, double divisor) {
    return divisor > 0 ? dividend / divisor : 0.0;
}

double gb_per_second(size_t size, double ms) {
    return quotient(static_cast<double>(size) / kBytesPerGb, ms / 1000.0);
}

int append_csv(const HashBenchOptions& options, const std::vector<Row>& rows, size_t size, BenchConsole& console) {
    csv::AppendFile file(std::filesystem::path(str::to_utf16(options.outFile)));
    if (!file.isOpen()) {
        console.err(fmt::format("could not open --out file: {}\n", options.outFile));
        return kExitFailed;
    }
    // Written only into a file without content, so later benchmarks add their rows under the one
    // header.
    if (file.empty())
        file.row(kCsvHeader);
    const double crcChunk = rows.front().chunkMs;
    // The label is free text from the command line, hence the quoting. The speedup compares block
    // times: 100 ms for CRC-32 against 20 ms gives 5.00.
    for (const Row& row : rows)
        file.row(fmt::sprintf("%s,%s,%zu,%zu,%d,%.1f,%.2f,%.1f,%.2f,%.2f,%s,%s", csv::quoted(options.label), row.name,
                              static_cast<size_t>(options.sizeMb), static_cast<size_t>(options.blockKb), options.repeat,
                              row.chunkMs, gb_per_second(size, row.chunkMs), row.onceMs,
                              gb_per_second(size, row.onceMs), quotient(crcChunk, row.chunkMs), program_version::kFull,
                              program_version::kBuildId));
    return close_results_file(file, options.outFile, console);
}

}  // namespace

void lcg_fill(uint8_t* data, size_t size) {
    uint64_t state = kLcgStart;
    for (size_t i = 0; i < size; ++i) {
        // The state moves on before a byte is taken, so the start value itself yields none. With
        // fixed constants each benchmark hashes the same bytes.
        state = state * kLcgMultiplier + kLcgIncrement;
        data[i] = static_cast<uint8_t>(state >> kLcgByteShift);
    }
}

uint64_t hash_sink() {
    return sink;
}

uint64_t available_physical_memory() {
    MEMORYSTATUSEX status{};
    // The system call fails unless the structure's size is set first. A failure is returned as 0
    // bytes free, a bound that no buffer size fits.
    status.dwLength = sizeof(status);
    if (!GlobalMemoryStatusEx(&status))
        return 0;
    return status.ullAvailPhys;
}

int run_hashbench(const HashBenchOptions& options, BenchConsole& console) {
    // The first call queries the frequency and keeps it, so the timing loops find it ready.
    performance_frequency();
    console.out("Corvanta hash micro-benchmark\n");
    console.out(fmt::sprintf("  version=%s build=%s\n", program_version::kFull, program_version::kBuildId));
    console.out(fmt::sprintf("  buffer=%zu MB  block=%zu KB  repeat=%d  (warmup dropped when repeat>2)\n",
                             static_cast<size_t>(options.sizeMb), static_cast<size_t>(options.blockKb),
                             options.repeat));
    console.out("  in-memory only: no file I/O, no BgdQueue\n\n");
    logging::info("hash benchmark: xxh3 code {}", xxh3::kernelsName());

    // The options were checked against the free memory and the 64-bit range.
    const size_t size = static_cast<size_t>(options.sizeMb * kBytesPerMb);
    const size_t block = static_cast<size_t>(options.blockKb * kBytesPerKb);
    // Plain new leaves the bytes unset and spares a pass of zeroing. lcg_fill then writes each of
    // them, which also touches the memory before the first timed run.
    const std::unique_ptr<uint8_t[]> data(new uint8_t[size]);
    lcg_fill(data.get(), size);
    const Buffer buffer{data.get(), size};

    std::vector<Row> rows;
    for (const Algorithm& algorithm : kAlgorithms) {
        Row row{algorithm.name, 0, 0};
        row.chunkMs = timed_median(options.repeat, [&] { return algorithm.over(buffer, block); });
        // A block as large as the buffer makes for_each_block call its step just once.
        row.onceMs = timed_median(options.repeat, [&] { return algorithm.over(buffer, size); });
        rows.push_back(row);
    }

    const double crcChunk = rows.front().chunkMs;
    const double crcOnce = rows.front().onceMs;
    console.out(fmt::sprintf("%-14s %12s %10s   %12s %10s %8s\n", "algorithm", "chunk ms", "GB/s", "oneshot ms", "GB/s",
                             "vs crc32"));
    for (const Row& row : rows)
        console.out(fmt::sprintf("%-14s %12.1f %10.2f   %12.1f %10.2f %7.2fx\n", row.name, row.chunkMs,
                                 gb_per_second(size, row.chunkMs), row.onceMs, gb_per_second(size, row.onceMs),
                                 quotient(crcChunk, row.chunkMs)));
    // Block runs of 110 ms against 100 ms in one call print +10.0%; without a measurable single
    // call the line is left out.
    if (crcOnce > 0)
        console.out(fmt::sprintf("\n  chunking cost (crc32, %zu KB blocks vs one-shot): %+.1f%%\n",
                                 static_cast<size_t>(options.blockKb), (crcChunk / crcOnce - 1) * 100));
    console.out(fmt::sprintf("  (sink=%llu -- ignore, defeats dead-code elimination)\n",
                             static_cast<unsigned long long>(sink)));

    if (options.outFile.empty())
        return kExitSuccess;
    return append_csv(options, rows, size, console);
}

}  // namespace bench
