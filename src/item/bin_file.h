#pragma once
// A binary file: shown as "Binary file", its size and its content hash, or,
// once the pair was compared byte by byte, where it differs from the other
// side with a short hex and ASCII dump.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "file/byte_compare.h"
#include "item/described_file.h"

class BinFile : public DescribedFile {
public:
    // `heading`: the first row, in place of "Binary file" (an image too large
    // to decode says so there).
    explicit BinFile(std::string heading = "Binary file") : heading_(std::move(heading)) {}

    // byte_compare values; the selection hands a Compared result to both sides.
    static int32_t compareFiles(const std::filesystem::path& left, const std::filesystem::path& right,
                                ByteCompareResult& result, StatusIO& status);

    // False when the path names no file any more or the status asked to stop.
    // A file that cannot be opened or read throws std::runtime_error naming
    // the file and the system's reason: two unreadable files are never shown
    // as equal.
    bool load(const std::filesystem::path& path, const CompareSettings& settings, StatusIO* status) override;

    void setComparison(const ByteCompareResult& result, bool isLeftSide);
    void clearComparison() { comparison_.reset(); }
    const std::optional<ByteCompareResult>& comparison() const { return comparison_; }

private:
    std::string heading_;
    std::optional<ByteCompareResult> comparison_;
    bool isLeftSide_ = true;
};

// "48 69 21 00  |Hi!.|": the bytes in hex, then as characters ('.' outside
// printable ASCII).
std::string binaryDumpLine(std::span<const uint8_t> bytes);
