#pragma once
// A text file read line by line at any offset and written in its encoding.
// Rows are read through one 64 KiB block; a seek into the block held reuses
// it, so painting and searching, which seek once per row, rarely read.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file/base_file.h"
#include "file/text_encoding.h"

class TextFile : public BaseFile {
public:
    TextFile();
    explicit TextFile(std::shared_ptr<IBaseFileReader> reader);

    bool seekTo(int64_t offset, int32_t line) override;
    bool rewind() override;
    bool resetBuffer(FileMode mode) override;
    // False only when closing the reader fails.
    bool close();
    // Hides BaseFile::copyRange: the copy reads at the reader's position,
    // which a seek into the block held leaves where it was.
    bool copyRange(BaseFile& target, int64_t offset, int64_t length, CopyEnd* failedEnd = nullptr);

    // The next line without its line end, as UTF-8; none at the end of the
    // file. The line end (CR runs with at most one LF, a lone LF, or ^Z) is
    // taken with the line. A NUL stays in the text (what shows it decides how),
    // bytes of marked or unmarked UTF-8 stay as the file holds them, an
    // unpaired UTF-16 surrogate reads as U+FFFD and the odd last byte of a
    // UTF-16 file as nothing.
    std::optional<std::string> readLine();
    // The same into `text`, whose storage is reused; false at the end of the
    // file. A search reads every row this way without a new string each.
    bool readLineInto(std::string& text);
    // The next line's units as the file holds them, without its line end,
    // handed to `piece` as the reads give them, so that a line of any length
    // is never held whole; false at the end of the file. The line end is
    // taken with the line, as readLine takes it.
    bool readLineBytes(const std::function<void(std::string_view)>& piece);
    // Writes the UTF-8 text at the reader's position in the file's encoding;
    // false for an empty text, a closed file or a failed write.
    bool writeText(std::string_view text);
    // Writes the bytes as they are (a byte-order mark, say).
    bool writeBytes(std::string_view bytes);

    TextEncoding encoding() const { return encoding_; }
    void setEncoding(TextEncoding encoding) { encoding_ = encoding; }
    // File offset of the next byte the line reader takes.
    int64_t position() const { return position_; }

private:
    bool wideUnits() const { return encoding_ == TextEncoding::Utf16LE || encoding_ == TextEncoding::Utf16BE; }
    void dropBlock();
    // Makes at least one unit available at position_; false at the end.
    bool fillBlock();
    // The unit at position_, or -1 at the end of the data.
    int32_t peekUnit();
    void takeUnit();
    // Hands the line's units to `take` piece by piece and takes its end;
    // false when no unit is left.
    template <class Take>
    bool readUnits(Take&& take);
    void wideToUtf8(std::string_view raw, std::string& text) const;

    int64_t position_ = 0;
    TextEncoding encoding_ = TextEncoding::Ansi;
    std::vector<char> block_;  // file bytes [blockStart_, blockStart_ + blockLength_)
    int64_t blockStart_ = 0;
    int64_t blockLength_ = 0;
    bool readUpward_ = false;  // the last seek went above the block held
    std::string rawLine_;      // the UTF-16 units of the line being read, kept for its storage
};
