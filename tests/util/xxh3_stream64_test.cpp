// XXH3-64 fed in pieces must equal xxHash's one-shot hash of the whole input,
// whatever the lengths of the pieces, with every kernel table this
// processor runs.
#include <gtest/gtest.h>

#include <xxhash.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "util/cpu_features.h"
#include "util/xxh3.h"

namespace {

// XXH3 reads long input in stripes of 64 bytes, 16 of them to a block of 1024 with the default
// secret. The pieces and lengths below are chosen around these seams.
constexpr size_t kStripe = 64;
constexpr size_t kBlock = 1024;
constexpr size_t kMebibyte = 1024 * 1024;

// Xorshift from a fixed state, so every run hashes the same bytes. The state must not be zero, or
// every byte would be zero.
std::vector<uint8_t> pseudo_random_bytes(size_t size) {
    std::vector<uint8_t> bytes(size);
    uint64_t state = 0x9e3779b97f4a7c15ull;
    for (uint8_t& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        byte = static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

struct Table {
    const char* name;
    const Xxh3Kernels* kernels;
};

// The baseline table always runs; the AVX2 one is added only where the processor reports it, as
// its instructions would fault elsewhere.
std::vector<Table> runnable_tables() {
    std::vector<Table> tables{{"sse2", &corvanta_xxh3_baseline_kernels}};
    if (cpu_features::hasAvx2())
        tables.push_back({"avx2", &corvanta_xxh3_avx2_kernels});
    return tables;
}

// The length of piece number `index`.
using Chunking = std::function<size_t(size_t index)>;

struct NamedChunking {
    std::string name;
    Chunking piece;
};

std::vector<NamedChunking> chunkings() {
    std::vector<NamedChunking> all;
    for (size_t fixed : {size_t{1}, size_t{63}, kStripe, kBlock - 1, kBlock, kBlock + 1, size_t{32 * 1024}})
        all.push_back({std::to_string(fixed), [fixed](size_t) { return fixed; }});
    // Pieces that start and end anywhere against stripes and blocks,
    // empty ones among them.
    all.push_back({"uneven", [](size_t index) { return (index * 7919 + 13) % 5003; }});
    // Gives 1024, 1, 1024, 1 and so on, so each pair moves the next large piece one byte further
    // against the block boundaries.
    all.push_back({"block and one byte", [](size_t index) { return index % 2 == 0 ? kBlock : size_t{1}; }});
    // Gives 960, then 64, so a single whole stripe completes each block.
    all.push_back({"stripe short of a block, then a stripe",
                   [](size_t index) { return index % 2 == 0 ? kBlock - kStripe : kStripe; }});
    return all;
}

uint64_t streamed(const Xxh3Kernels& kernels, const std::vector<uint8_t>& data, size_t length,
                  const Chunking& piece) {
    xxh3::Stream64 stream(kernels);
    size_t at = 0;
    // An empty piece leaves the position alone but still raises the index, so the loop moves on. A
    // chunking that gave zero forever would never end. Length 0 makes no update at all and takes
    // the digest of a fresh stream.
    for (size_t index = 0; at < length; ++index) {
        // Cuts the last piece to what is left: length 65 in pieces of 64 gives 64, then 1.
        const size_t take = std::min(piece(index), length - at);
        stream.update(data.data() + at, take);
        at += take;
    }
    return stream.digest();
}

TEST(Xxh3Stream64, EqualsTheOneShotHashForEveryLengthAndChunking) {
    // Each length is a prefix of this one buffer, so it must be as long as the longest of them.
    const std::vector<uint8_t> data = pseudo_random_bytes(kMebibyte + 7);
    // Short-input seams, then stripes and blocks either side of a boundary.
    std::vector<size_t> lengths{0, 1, 16, 17, 128, 129, 239, 240, 241};
    for (size_t boundary : {kStripe * 4, kBlock, 2 * kBlock, 16 * kBlock + kStripe, 32 * kBlock, kMebibyte})
        for (size_t length : {boundary - 1, boundary, boundary + 1})
            lengths.push_back(length);
    lengths.push_back(kMebibyte + 7);
    for (const Table& table : runnable_tables())
        for (const NamedChunking& chunking : chunkings())
            for (size_t length : lengths)
                EXPECT_EQ(streamed(*table.kernels, data, length, chunking.piece), XXH3_64bits(data.data(), length))
                    << table.name << ", pieces " << chunking.name << ", length " << length;
}

// A digest leaves the stream as it was, and reset starts it over.
TEST(Xxh3Stream64, DigestOfEveryPrefixAndResetStartsOver) {
    const std::vector<uint8_t> data = pseudo_random_bytes(3 * kBlock + 100);
    for (const Table& table : runnable_tables()) {
        xxh3::Stream64 stream(*table.kernels);
        // These 1029 bytes are one block and five over, so reset has more than a part-filled block
        // to discard.
        stream.update(data.data(), kBlock + 5);
        stream.reset();
        size_t at = 0;
        // The pieces run 1, 4, 7 up to 97, then 3, 6 and on; none is empty, so the loop ends.
        for (size_t piece = 1; at < data.size(); piece = piece % 97 + 3) {
            const size_t take = std::min(piece, data.size() - at);
            stream.update(data.data() + at, take);
            at += take;
            ASSERT_EQ(stream.digest(), XXH3_64bits(data.data(), at)) << table.name << ", prefix " << at;
        }
    }
}

}  // namespace
