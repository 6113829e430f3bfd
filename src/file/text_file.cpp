#include "file/text_file.h"

#include <algorithm>

#include "util/ansi_text.h"
#include "util/str.h"
#include "util/surrogates.h"
#include "util/utf8_encode.h"

namespace {
// One read serves many rows; painting and search read rows near each other.
constexpr int64_t kBlockSize = 65536;
// A block read for a row above the block held ends this far past the row, so
// that the rows above it come with it.
constexpr int64_t kUpwardLead = 4096;
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr int32_t kCarriageReturn = 13;
constexpr int32_t kLineFeed = 10;
constexpr int32_t kEndOfFileMark = 26;  // ^Z ends a line like a line feed

bool isLineEnd(int32_t unit) {
    return unit == kLineFeed || unit == kCarriageReturn || unit == kEndOfFileMark;
}

// Most bytes are above every line end: one comparison rules them out.
bool isLineEndByte(unsigned char byte) {
    return byte <= kEndOfFileMark && isLineEnd(byte);
}

bool hasHighByte(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

void appendCodePoint(std::string& out, uint32_t codePoint) {
    const Utf8Bytes bytes = encodeUtf8(codePoint);
    out.append(reinterpret_cast<const char*>(bytes.bytes.data()), bytes.count);
}

}  // namespace

TextFile::TextFile() = default;

TextFile::TextFile(std::shared_ptr<IBaseFileReader> reader) : BaseFile(std::move(reader)) {}

void TextFile::dropBlock() {
    readUpward_ = false;
    blockStart_ = 0;
    blockLength_ = 0;
}

bool TextFile::seekTo(int64_t offset, int32_t line) {
    if (offset < 0 || !reader_ || !reader_->isOpen())
        return false;
    // Inside the block held the reader need not move: rows are read from the
    // block by their own position.
    if (offset < blockStart_ || offset >= blockStart_ + blockLength_) {
        const bool upward = blockLength_ > 0 && offset < blockStart_;
        dropBlock();
        readUpward_ = upward;
        if (!reader_->seek(offset))
            return false;
    }
    position_ = offset;
    lineIndex_ = line;
    return true;
}

bool TextFile::rewind() {
    dropBlock();
    position_ = 0;
    lineIndex_ = 0;
    if (!reader_ || !reader_->isOpen())
        return false;
    return reader_->seek(0);
}

bool TextFile::resetBuffer(FileMode) {
    dropBlock();
    position_ = 0;
    return true;
}

bool TextFile::close() {
    dropBlock();
    return !reader_ || !reader_->isOpen() || reader_->close();
}

bool TextFile::copyRange(BaseFile& target, int64_t offset, int64_t length, CopyEnd* failedEnd) {
    // The copy reads at the reader's own position, which a seek into the
    // block held does not move.
    dropBlock();
    return BaseFile::copyRange(target, offset, length, failedEnd);
}

bool TextFile::fillBlock() {
    const int64_t unit = wideUnits() ? 2 : 1;
    if (position_ >= blockStart_ && position_ + unit <= blockStart_ + blockLength_)
        return true;
    const bool upward = readUpward_;
    dropBlock();
    if (!reader_ || !reader_->isOpen())
        return false;  // a reader closed under us reads as the end
    int64_t back = upward ? std::min(position_, kBlockSize - kUpwardLead) : 0;
    if (unit == 2)
        back &= ~int64_t{1};  // units stay aligned with the row
    const int64_t start = position_ - back;
    block_.resize(static_cast<size_t>(kBlockSize));
    const int32_t result = reader_->readAt(block_.data(), kBlockSize, start);
    if (result == -1)
        return false;
    int64_t got = result == 0 ? kBlockSize : std::max<int64_t>(0, reader_->tell() - start);
    if (unit == 2)
        got &= ~int64_t{1};  // an odd last byte of a UTF-16 file is dropped
    blockStart_ = start;
    blockLength_ = got;
    return position_ + unit <= blockStart_ + blockLength_;
}

int32_t TextFile::peekUnit() {
    if (!fillBlock())
        return -1;
    const auto* at = reinterpret_cast<const unsigned char*>(block_.data() + (position_ - blockStart_));
    switch (encoding_) {
    case TextEncoding::Utf16LE: return at[0] | at[1] << 8;
    case TextEncoding::Utf16BE: return at[0] << 8 | at[1];
    default: return at[0];
    }
}

void TextFile::takeUnit() {
    position_ += wideUnits() ? 2 : 1;
}

std::optional<std::string> TextFile::readLine() {
    std::string text;
    if (!readLineInto(text))
        return std::nullopt;
    return text;
}

template <class Take>
bool TextFile::readUnits(Take&& take) {
    const int64_t unit = wideUnits() ? 2 : 1;
    if (!fillBlock())
        return false;
    for (;;) {
        // Scan the rest of the block for the line end.
        const int64_t begin = position_ - blockStart_;
        const int64_t end = blockLength_ - (blockLength_ - begin) % unit;
        int64_t at = begin;
        int32_t lineEnd = -1;
        if (unit == 1) {
            const char* bytes = block_.data();
            while (at < end && !isLineEndByte(static_cast<unsigned char>(bytes[at])))
                ++at;
            if (at < end)
                lineEnd = static_cast<unsigned char>(bytes[at]);
        } else {
            for (; at < end; at += unit) {
                const auto* p = reinterpret_cast<const unsigned char*>(block_.data() + at);
                const int32_t u = encoding_ == TextEncoding::Utf16LE ? (p[0] | p[1] << 8) : (p[0] << 8 | p[1]);
                if (isLineEnd(u)) {
                    lineEnd = u;
                    break;
                }
            }
        }
        if (at > begin)
            take(std::string_view(block_.data() + begin, static_cast<size_t>(at - begin)));
        position_ = blockStart_ + at;
        if (lineEnd >= 0) {
            takeUnit();
            if (lineEnd == kCarriageReturn) {
                // Further carriage returns, then at most one line feed.
                int32_t next = peekUnit();
                while (next == kCarriageReturn) {
                    takeUnit();
                    next = peekUnit();
                }
                if (next == kLineFeed)
                    takeUnit();
            }
            break;
        }
        if (!fillBlock())
            break;  // the last line has no line end
    }
    ++lineIndex_;
    return true;
}

bool TextFile::readLineInto(std::string& text) {
    const int64_t lineStart = position_;
    // Bytes of an 8-bit encoding go straight into the text; UTF-16 units are
    // converted from a buffer of their own.
    std::string& raw = wideUnits() ? rawLine_ : text;
    raw.clear();
    if (!readUnits([&raw](std::string_view piece) { raw.append(piece); }))
        return false;
    if (wideUnits())
        wideToUtf8(rawLine_, text);
    else if (encoding_ == TextEncoding::Ansi && hasHighByte(text))
        text = ansi_text::to_utf8(text);
    if (lineStart == 0 && encoding_ != TextEncoding::NotText && text.starts_with(kUtf8Mark))
        text.erase(0, kUtf8Mark.size());
    return true;
}

bool TextFile::readLineBytes(const std::function<void(std::string_view)>& piece) {
    return readUnits(piece);
}

void TextFile::wideToUtf8(std::string_view raw, std::string& text) const {
    text.clear();
    text.reserve(raw.size() / 2 * 3);
    const auto* p = reinterpret_cast<const unsigned char*>(raw.data());
    const size_t units = raw.size() / 2;
    const auto unitAt = [&](size_t i) -> uint32_t {
        return encoding_ == TextEncoding::Utf16LE ? (p[2 * i] | p[2 * i + 1] << 8) : (p[2 * i] << 8 | p[2 * i + 1]);
    };
    for (size_t i = 0; i < units; ++i) {
        const uint32_t u = unitAt(i);
        if (u < 0x80) {
            text += static_cast<char>(u);
        } else if (is_high_surrogate(u) && i + 1 < units && is_low_surrogate(unitAt(i + 1))) {
            appendCodePoint(text, combine_surrogates(u, unitAt(i + 1)));
            ++i;
        } else {
            appendCodePoint(text, u);  // a lone surrogate becomes U+FFFD
        }
    }
}

bool TextFile::writeBytes(std::string_view bytes) {
    if (bytes.empty() || !reader_ || !reader_->isOpen())
        return false;
    return reader_->writeAt(bytes.data(), static_cast<int64_t>(bytes.size()), reader_->tell());
}

bool TextFile::writeText(std::string_view text) {
    if (text.empty() || !reader_ || !reader_->isOpen())
        return false;
    switch (encoding_) {
    case TextEncoding::Ansi: return writeBytes(hasHighByte(text) ? ansi_text::from_utf8(text) : std::string(text));
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE: {
        const std::wstring wide = str::to_utf16(text);
        std::string bytes;
        bytes.reserve(wide.size() * 2);
        for (const wchar_t c : wide) {
            const auto u = static_cast<uint16_t>(c);
            const auto low = static_cast<char>(u & 0xFF);
            const auto high = static_cast<char>(u >> 8);
            if (encoding_ == TextEncoding::Utf16LE) {
                bytes += low;
                bytes += high;
            } else {
                bytes += high;
                bytes += low;
            }
        }
        return writeBytes(bytes);
    }
    default: return writeBytes(text);
    }
}
