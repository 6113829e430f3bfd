// The memory read speed of one thread, the ceiling a hash over the same
// buffer can reach: sums 64-bit words into four accumulators over a buffer
// of the given MiB (best of 5), and times memcpy of the same buffer.
//   memread_bench <MiB>
// Prints "read <GB/s>" and "memcpy <GB/s>" (decimal GB).
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr int kRuns = 5;
constexpr uint64_t kBytesPerMb = 1024 * 1024;
constexpr double kBytesPerGb = 1e9;

double seconds_since(const LARGE_INTEGER& start) {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
}

uint64_t sum_words(const uint64_t* words, size_t count) {
    uint64_t a = 0, b = 0, c = 0, d = 0;
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        a += words[i];
        b += words[i + 1];
        c += words[i + 2];
        d += words[i + 3];
    }
    for (; i < count; ++i)
        a += words[i];
    return a + b + c + d;
}

}  // namespace

int main(int argc, char** argv) {
    const uint64_t mebibytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    if (mebibytes == 0) {
        std::fprintf(stderr, "usage: memread_bench <MiB>\n");
        return 2;
    }
    const size_t bytes = static_cast<size_t>(mebibytes * kBytesPerMb);
    const size_t words = bytes / sizeof(uint64_t);
    std::unique_ptr<uint64_t[]> source(new uint64_t[words]);
    std::unique_ptr<uint64_t[]> target(new uint64_t[words]);
    for (size_t i = 0; i < words; ++i)
        source[i] = i * 0x9E3779B97F4A7C15ull;
    std::memset(target.get(), 0, bytes);

    double bestRead = 0, bestCopy = 0;
    uint64_t sink = 0;
    for (int run = 0; run < kRuns; ++run) {
        LARGE_INTEGER start;
        QueryPerformanceCounter(&start);
        sink += sum_words(source.get(), words);
        const double readSeconds = seconds_since(start);
        if (bestRead == 0 || readSeconds < bestRead)
            bestRead = readSeconds;

        QueryPerformanceCounter(&start);
        std::memcpy(target.get(), source.get(), bytes);
        const double copySeconds = seconds_since(start);
        sink += target[words / 2];
        if (bestCopy == 0 || copySeconds < bestCopy)
            bestCopy = copySeconds;
    }
    std::printf("read %.2f\n", static_cast<double>(bytes) / kBytesPerGb / bestRead);
    std::printf("memcpy %.2f\n", static_cast<double>(bytes) / kBytesPerGb / bestCopy);
    std::printf("(sink %llu)\n", static_cast<unsigned long long>(sink));
    return 0;
}
