/*
 * Walks two files in step, block by block, and stops at the first block that differs. The sizes
 * are taken once after both opens, and the shorter one bounds the walk. The hash runs along only
 * when the sizes agree, since only then can the pair turn out identical. If the common part
 * matches but the sizes differ, the difference lies where the shorter file ends.
 */
#include "file/byte_compare.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>

#include "file/file_file_reader.h"
#include "util/status_io.h"
#include "util/xxh3.h"

namespace {

bool openForReading(FileFileReader& reader, const std::filesystem::path& path) {
    try {
        reader.open(path, FileMode::Read);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Up to kDumpBytes from `offset`; empty when they cannot be read.
std::vector<uint8_t> bytesAt(FileFileReader& reader, uint64_t offset) {
    // The offset must not exceed the size, or this subtraction wraps; the caller passes the
    // shorter file's length.
    const uint64_t available = static_cast<uint64_t>(reader.size()) - offset;
    std::vector<uint8_t> bytes(static_cast<size_t>(std::min<uint64_t>(available, ByteCompareResult::kDumpBytes)));
    if (!bytes.empty() &&
        reader.readAt(bytes.data(), static_cast<int64_t>(bytes.size()), static_cast<int64_t>(offset)) != 0)
        bytes.clear();
    return bytes;
}

}  // namespace

int32_t compareFilesByteByByte(const std::filesystem::path& left, const std::filesystem::path& right,
                               ByteCompareResult& result, StatusIO& status) {
    // Clears what an earlier call left, so an early return shows no stale difference or hash.
    result = ByteCompareResult{};
    FileFileReader leftReader;
    FileFileReader rightReader;
    if (!openForReading(leftReader, left) || !openForReading(rightReader, right))
        return byte_compare::Unreadable;
    result.leftSize = static_cast<uint64_t>(leftReader.size());
    result.rightSize = static_cast<uint64_t>(rightReader.size());
    const bool sameSize = result.leftSize == result.rightSize;
    const uint64_t common = std::min(result.leftSize, result.rightSize);

    auto leftBlock = std::make_unique<uint8_t[]>(byte_compare::kBlockBytes);
    auto rightBlock = std::make_unique<uint8_t[]>(byte_compare::kBlockBytes);
    xxh3::Stream64 hash;

    for (uint64_t done = 0; done < common;) {
        if (status.poll())
            return byte_compare::Aborted;
        const int64_t count = static_cast<int64_t>(std::min<uint64_t>(common - done, byte_compare::kBlockBytes));
        const auto offset = static_cast<int64_t>(done);
        // A short read is nonzero too, so a file that shrinks during the walk ends as Unreadable.
        if (leftReader.readAt(leftBlock.get(), count, offset) != 0 ||
            rightReader.readAt(rightBlock.get(), count, offset) != 0)
            return byte_compare::Unreadable;
        if (std::memcmp(leftBlock.get(), rightBlock.get(), static_cast<size_t>(count)) != 0) {
            const auto at = static_cast<size_t>(
                std::mismatch(leftBlock.get(), leftBlock.get() + count, rightBlock.get()).first - leftBlock.get());
            // The dump ends with the block: a difference at byte 1048570 of a full block leaves 6
            // bytes.
            const size_t dumped = std::min<size_t>(static_cast<size_t>(count) - at, ByteCompareResult::kDumpBytes);
            result.firstDifference = done + at;
            result.offsetValid = true;
            result.leftBytes.assign(leftBlock.get() + at, leftBlock.get() + at + dumped);
            result.rightBytes.assign(rightBlock.get() + at, rightBlock.get() + at + dumped);
            return byte_compare::Compared;
        }
        if (sameSize)
            hash.update(leftBlock.get(), static_cast<size_t>(count));
        done += static_cast<uint64_t>(count);
    }

    // Two empty files skip the loop and arrive here as identical, with the hash of no input.
    if (sameSize) {
        result.identical = true;
        result.leftHash = result.rightHash = hash.digest();
        return byte_compare::Compared;
    }
    result.firstDifference = common;
    result.offsetValid = true;
    // With sizes 100 and 130 the difference is at 100: the longer file gives bytes 100 to 115, the
    // other dump stays empty.
    if (result.leftSize > common)
        result.leftBytes = bytesAt(leftReader, common);
    else
        result.rightBytes = bytesAt(rightReader, common);
    return byte_compare::Compared;
}
