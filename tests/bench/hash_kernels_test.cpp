// The hash benchmark's buffer and the XXH3 code chosen at run time.
#include <gtest/gtest.h>

#include <xxhash.h>

#include <cstdint>
#include <vector>

#include "bench/hash_bench.h"
#include "util/cpu_features.h"
#include "util/xxh3.h"

namespace {

// Pins the generated test bytes to known values, then uses the same generator to compare the
// program's XXH3 tables with the xxHash library. runnable_kernels() picks the tables this
// processor can execute; each one hashes the same data in one call and in pieces, for 64 and 128
// bits, and must match the library both times.
TEST(HashBenchBuffer, LcgBytesAreBits33To40OfEachState) {
    std::vector<uint8_t> bytes(8);
    bench::lcg_fill(bytes.data(), bytes.size());
    EXPECT_EQ(bytes, (std::vector<uint8_t>{16, 166, 37, 161, 234, 239, 6, 82}));
}

std::vector<const Xxh3Kernels*> runnable_kernels() {
    std::vector<const Xxh3Kernels*> kernels{&corvanta_xxh3_baseline_kernels};
    // Calling AVX2 code on a processor without it would end the process with an illegal
    // instruction, so that table is tested only where it can run.
    if (cpu_features::hasAvx2())
        kernels.push_back(&corvanta_xxh3_avx2_kernels);
    return kernels;
}

// Lengths around XXH3's internal seams: short inputs, a stripe (64), a block
// (1024), the streaming buffer (256) and a 32 KiB read.
TEST(Xxh3Kernels, EveryTableHashesAsXxHashDoesOneShotAndStreamed) {
    std::vector<uint8_t> data(200000);
    bench::lcg_fill(data.data(), data.size());
    const size_t lengths[] = {0, 1, 3, 16, 17, 128, 129, 240, 241, 255, 256, 1023, 1024, 1025, 32768, 200000};
    for (const Xxh3Kernels* kernels : runnable_kernels()) {
        for (size_t length : lengths) {
            EXPECT_EQ(kernels->hash64(data.data(), length), XXH3_64bits(data.data(), length)) << length;
            const XXH128_hash_t expected = XXH3_128bits(data.data(), length);
            uint64_t high = 0, low = 0;
            kernels->hash128(data.data(), length, &high, &low);
            EXPECT_EQ(high, expected.high64) << length;
            EXPECT_EQ(low, expected.low64) << length;

            // Streamed in uneven pieces, as a file reader hands them over.
            xxh3::Stream64 stream(*kernels);
            const Xxh3StateHolder state = Xxh3StateHolder::create();
            // The state must be reset before its first update; with length 0 no update follows,
            // and the digest is that of empty input.
            kernels->reset128(state.get());
            // Pieces grow as 7, 22, 67, 202, 607, 1822 and then fall to 464, so they cross the
            // seams at changing offsets. The + 1 keeps a piece from being 0, which would never
            // advance.
            for (size_t at = 0, piece = 7; at < length; at += piece, piece = piece * 3 % 5003 + 1) {
                const size_t take = std::min(piece, length - at);
                stream.update(data.data() + at, take);
                kernels->update128(state.get(), data.data() + at, take);
            }
            EXPECT_EQ(stream.digest(), XXH3_64bits(data.data(), length)) << length;
            kernels->digest128(state.get(), &high, &low);
            EXPECT_EQ(high, expected.high64) << length;
            EXPECT_EQ(low, expected.low64) << length;
        }
    }
}

}  // namespace
