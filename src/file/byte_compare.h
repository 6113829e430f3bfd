#pragma once
// Compares two files byte by byte, hashing them on the way when their sizes
// agree, so an identical pair is read once.
#include <cstdint>
#include <filesystem>
#include <vector>

class StatusIO;

struct ByteCompareResult {
    static constexpr size_t kDumpBytes = 16;

    uint64_t leftSize = 0;
    uint64_t rightSize = 0;
    // XXH3-64 of the content when the files are identical, else 0.
    uint64_t leftHash = 0;
    uint64_t rightHash = 0;
    bool identical = false;
    uint64_t firstDifference = 0;
    bool offsetValid = false;
    // Up to kDumpBytes from the first difference on; empty for the file that
    // ends there.
    std::vector<uint8_t> leftBytes;
    std::vector<uint8_t> rightBytes;
};

namespace byte_compare {
constexpr int32_t Compared = 0;
constexpr int32_t Aborted = 1;
constexpr int32_t Unreadable = 2;
constexpr int64_t kBlockBytes = 1 << 20;
}  // namespace byte_compare

// byte_compare values. The status is polled before each block.
int32_t compareFilesByteByByte(const std::filesystem::path& left, const std::filesystem::path& right,
                               ByteCompareResult& result, StatusIO& status);
