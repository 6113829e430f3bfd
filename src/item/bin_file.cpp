/*
 * Describes a binary file in a few text rows instead of showing its content. The rows come from
 * one of two sources: a stored byte comparison, which already holds sizes, hashes and the first
 * difference, or, without one, a hash of the file computed during the load. A comparison therefore
 * has to be set before load to have an effect. Both ways end in the same setRows call.
 */
#include "item/bin_file.h"

#include <windows.h>

#include <fmt/format.h>

#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "file/file_file_reader.h"
#include "util/grouped_number.h"
#include "util/status_io.h"
#include "util/str.h"
#include "util/windows_error.h"
#include "util/xxh3.h"

namespace {

// The range runs from the blank to the tilde, both included; 127 and everything from 128 up is
// dumped as a dot.
constexpr uint8_t kFirstPrintable = 32;
constexpr uint8_t kLastPrintable = 126;

std::string sizeLine(uint64_t size) {
    return "Size: " + formatGroupedNumber(size) + " bytes";
}

std::string hashLine(uint64_t hash) {
    // Padded to 16 digits, so that hashes line up between the sides: 0xAB gives 00000000000000AB.
    return fmt::format("Content Hash: {:016X}", hash);
}

bool stopRequested(StatusIO* status) {
    // Without a status the work cannot be cancelled.
    return status != nullptr && status->poll();
}

struct HashedContent {
    // When set, size and hash mean nothing and must not be shown.
    bool aborted = false;
    uint64_t size = 0;
    uint64_t hash = 0;
};

// Throws naming the file when it cannot be opened or read.
HashedContent hashContent(const std::filesystem::path& path, StatusIO* status) {
    FileFileReader reader;
    try {
        reader.open(path, FileMode::Read);
    } catch (const std::system_error& e) {
        // The reader's codes are HRESULTs made from Windows error codes.
        throw WindowsError::fromWin32(windows_code(e.code(), static_cast<uint32_t>(e.code().value())),
                                      fmt::format("cannot read '{}'", str::path_to_utf8(path)));
    }
    xxh3::Stream64 hash;
    auto block = std::make_unique<uint8_t[]>(byte_compare::kBlockBytes);
    HashedContent content;
    // The size is read once, so bytes appended while hashing are not included. An empty file skips
    // the loop and gets the hash of no data.
    const uint64_t size = static_cast<uint64_t>(reader.size());
    if (stopRequested(status))
        return HashedContent{true};
    while (content.size < size) {
        // The last block is cut to what remains, so no read is asked to go past the size taken
        // above.
        const int64_t count = static_cast<int64_t>(std::min<uint64_t>(size - content.size, byte_compare::kBlockBytes));
        // The offset in the message is the start of the failed block, not the exact byte.
        if (reader.readAt(block.get(), count, static_cast<int64_t>(content.size)) != 0)
            throw WindowsError::fromLastError(
                fmt::format("cannot read '{}' at offset {}", str::path_to_utf8(path), content.size));
        hash.update(block.get(), static_cast<size_t>(count));
        content.size += static_cast<uint64_t>(count);
        // Polled after each block, so a stop waits for one block at most.
        if (stopRequested(status))
            return HashedContent{true};
    }
    content.hash = hash.digest();
    return content;
}

}  // namespace

std::string binaryDumpLine(std::span<const uint8_t> bytes) {
    std::string line;
    for (size_t i = 0; i < bytes.size(); ++i)
        line += fmt::format("{}{:02X}", i == 0 ? "" : " ", bytes[i]);
    line += "  |";
    for (const uint8_t byte : bytes)
        line.push_back(byte >= kFirstPrintable && byte <= kLastPrintable ? static_cast<char>(byte) : '.');
    line.push_back('|');
    return line;
}

int32_t BinFile::compareFiles(const std::filesystem::path& left, const std::filesystem::path& right,
                              ByteCompareResult& result, StatusIO& status) {
    return compareFilesByteByByte(left, right, result, status);
}

// Keeps a copy, so the caller's result may go away. Rows already loaded do not change until the
// next load.
void BinFile::setComparison(const ByteCompareResult& result, bool isLeftSide) {
    comparison_ = result;
    isLeftSide_ = isLeftSide;
}

bool BinFile::load(const std::filesystem::path& path, const CompareSettings&, StatusIO* status) {
    if (!beginLoad(path))
        return false;
    std::vector<std::string> lines{heading_};
    if (comparison_) {
        const ByteCompareResult& result = *comparison_;
        lines.push_back(sizeLine(isLeftSide_ ? result.leftSize : result.rightSize));
        if (result.identical)
            lines.push_back(hashLine(isLeftSide_ ? result.leftHash : result.rightHash));
        if (result.offsetValid) {
            const std::string offset =
                fmt::format("0x{:X} ({})", result.firstDifference, formatGroupedNumber(result.firstDifference));
            // No bytes on this side means the file ended where the other went on: with
            // firstDifference 4096 and empty leftBytes, the left side reports its end at offset
            // 0x1000.
            const std::vector<uint8_t>& bytes = isLeftSide_ ? result.leftBytes : result.rightBytes;
            if (bytes.empty())
                lines.push_back("Content: differs - this file ends at offset " + offset + ", the other one continues");
            else
                lines.push_back("Content: differs - first difference at offset " + offset + ": " +
                                binaryDumpLine(bytes));
        } else {
            lines.push_back("Content: identical");
        }
    } else {
        const HashedContent content = hashContent(path, status);
        // Leaves before setRows, so a partial hash never reaches the rows.
        if (content.aborted)
            return false;
        lines.push_back(sizeLine(content.size));
        lines.push_back(hashLine(content.hash));
    }
    setRows(lines);
    return true;
}
