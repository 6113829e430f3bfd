/*
 * Feeds a file through one 8192-byte block and hands it on as text, byte by byte from next() or in
 * runs from plainRun(). next() draws on readByte(), which passes 8-bit bytes through and has
 * decodeUtf16() put each UTF-16 character into pending_, to be given out before the block is read
 * again. Both ways share the block position, consumed_ and the line state, so a caller may mix
 * them freely. consumed_ counts bytes of the file, not of the decoded text. The findings behind
 * encoding() and describe() grow as text is read and are complete once next() has returned End.
 */
#include "file/input_stream.h"

#include <algorithm>
#include <cstring>
#include <fmt/format.h>
#include <stdexcept>

#include "file/text_limits.h"
#include "util/surrogates.h"

namespace {

// An unpaired surrogate in the three-byte form UTF-8 forbids (ED A0 80 to
// ED BF BF): no character is written so, and each unit differently.
Utf8Bytes unpairedSurrogateBytes(uint32_t unit) {
    Utf8Bytes out;
    // For example, 0xDC0A becomes ED B0 8A.
    out.bytes = {static_cast<uint8_t>(0xE0 | unit >> 12), static_cast<uint8_t>(0x80 | ((unit >> 6) & 0x3F)),
                 static_cast<uint8_t>(0x80 | (unit & 0x3F)), 0};
    out.count = 3;
    return out;
}

// The odd last byte of a UTF-16 file as two bytes that no decoded text holds
// (a lead of 0xFC to 0xFF, which UTF-8 never uses, and a continuation byte)
// and that no line end or blank is among: each byte value differently.
Utf8Bytes oddLastByteBytes(uint8_t byte) {
    Utf8Bytes out;
    // The top two bits go into the lead and the low six into the second byte: 0x41 becomes FD 81,
    // 0x0A becomes FC 8A.
    out.bytes = {static_cast<uint8_t>(0xFC | byte >> 6), static_cast<uint8_t>(0x80 | (byte & 0x3F)), 0, 0};
    out.count = 2;
    return out;
}

}  // namespace

InputStream::InputStream(std::unique_ptr<IFileReader> reader) : reader_(std::move(reader)) {
    fileSize_ = reader_->size();
    block_.resize(kBlock);
    const int32_t got = readBlock(0, static_cast<int32_t>(kBlock));
    validLen_ = static_cast<uint64_t>(got > 0 ? got : 0);
    // A short read means the end. A file of exactly 8192 bytes leaves eof_ false here, and the
    // next refill() finds nothing and sets it.
    eof_ = validLen_ < kBlock;
    const auto startsWith = [&](std::initializer_list<uint8_t> mark) {
        return validLen_ >= mark.size() && std::equal(mark.begin(), mark.end(), block_.begin());
    };
    size_t markLength = 0;
    if (startsWith({0xFF, 0xFE})) {
        decodeMode_ = Utf16LE;
        markLength = 2;
    } else if (startsWith({0xFE, 0xFF})) {
        decodeMode_ = Utf16BE;
        markLength = 2;
    } else if (startsWith({0xEF, 0xBB, 0xBF})) {
        decodeMode_ = Utf8;
        markLength = 3;
    }
    hasBom_ = markLength != 0;
    readPos_ = markLength;
    // Starts behind the mark, so offsets are positions in the file: after a UTF-8 mark the first
    // line starts at 3.
    consumed_ = static_cast<int32_t>(markLength);
}

// Offsets and counts are 32-bit: a file that grew past the limit while it
// was read stops the load rather than wrap around.
int32_t InputStream::readBlock(size_t keep, int32_t count) {
    const int32_t got = reader_->read(block_.data() + keep, count);
    bytesRead_ += got > 0 ? got : 0;
    if (bytesRead_ > text_limits::MaxBytes)
        throw std::runtime_error(text_limits::tooLargeText(reader_->path()));
    return got;
}

// Moves the unread rest to the front and fills the block up behind it.
void InputStream::refill() {
    // rest is 0 or 1 here, since next() refills only an empty block and ensure() is asked for at
    // most 2 bytes.
    const uint64_t rest = validLen_ - readPos_;
    if (rest > 0 && readPos_ > 0)
        std::memmove(block_.data(), block_.data() + readPos_, rest);
    block_.resize(kBlock);
    const auto want = static_cast<int32_t>(kBlock - rest);
    const int32_t got = readBlock(rest, want);
    readPos_ = 0;
    validLen_ = rest + static_cast<uint64_t>(got > 0 ? got : 0);
    if (got < want)
        eof_ = true;
}

bool InputStream::ensure(size_t count) {
    while (validLen_ - readPos_ < count && !eof_)
        refill();
    // On false the bytes that are left stay unread and can still be fetched.
    return validLen_ - readPos_ >= count;
}

bool InputStream::fetch(uint8_t& byte) {
    if (!ensure(1))
        return false;
    byte = block_[readPos_++];
    // Has to move together with readPos_, because line starts and the step limit of plainRun() are
    // reckoned from it.
    ++consumed_;
    return true;
}

uint8_t InputStream::takePending() {
    const uint8_t byte = pending_[pendingIndex_++];
    // Back to zero after the last byte: a pendingCount_ other than 0 is the sign that decoded
    // bytes still wait.
    if (pendingIndex_ >= pendingCount_)
        pendingCount_ = pendingIndex_ = 0;
    return byte;
}

int32_t InputStream::readByte() {
    if (pendingCount_ != 0)
        return takePending();
    uint8_t byte = 0;
    if (!fetch(byte))
        return End;
    // Marked UTF-8 is hashed as its bytes: a valid character decodes to the
    // bytes it came from, and a byte that starts none stays itself.
    if (decodeMode_ == Raw || decodeMode_ == Utf8)
        return byte;
    // consumed_ moves by the whole character before its first decoded byte is given out: the units
    // of U+20AC add 2 at once, and its bytes E2 82 AC then add nothing more.
    decodeUtf16(byte);
    return pendingCount_ != 0 ? takePending() : End;
}

void InputStream::decodeUtf16(uint8_t first) {
    const auto unitOf = [this](uint8_t a, uint8_t b) {
        return decodeMode_ == Utf16LE ? static_cast<uint32_t>(a | b << 8) : static_cast<uint32_t>(a << 8 | b);
    };
    uint8_t second = 0;
    if (!fetch(second)) {
        setPending(oddLastByteBytes(first));
        return;
    }
    const uint32_t unit = unitOf(first, second);
    if (is_high_surrogate(unit)) {
        // With a single byte left, the surrogate is given out alone and that byte becomes the odd
        // last byte on the next call. ensure() may move the block, so the unit below is read
        // through readPos_ afterwards.
        if (!ensure(2)) {
            setPending(unpairedSurrogateBytes(unit));
            return;
        }
        // Only looked at, not consumed, until it proves to be the second half: D83D followed by
        // DE00 gives U+1F600, or F0 9F 98 80.
        const uint32_t low = unitOf(block_[readPos_], block_[readPos_ + 1]);
        if (!is_low_surrogate(low)) {
            // The unit is left for the next character: it may end the line,
            // as it does for the row reader.
            setPending(unpairedSurrogateBytes(unit));
            return;
        }
        uint8_t a = 0, b = 0;
        fetch(a);
        fetch(b);
        setPending(encodeUtf8(combine_surrogates(unit, low)));
        return;
    }
    setPending(is_low_surrogate(unit) ? unpairedSurrogateBytes(unit) : encodeUtf8(unit));
}

void InputStream::setPending(const Utf8Bytes& encoded) {
    pending_ = encoded.bytes;
    pendingCount_ = encoded.count;
    pendingIndex_ = 0;
}

// Follows one sequence across calls: seqLength_ is 0 outside a sequence, otherwise its full
// length, with seqSeen_ bytes met so far. E2 82 AC counts 1, 2, 3 and then sets validMultiByte_.
// In E2 C3 A9 the C3 breaks the first sequence and starts a valid one, so both flags end up set
// and encoding() answers Ansi.
void InputStream::checkUtf8(uint8_t byte) {
    if (byte >= 0x80)
        sawNonAscii_ = true;
    if (seqLength_ != 0) {
        if ((byte & 0xC0) == 0x80) {
            if (++seqSeen_ == seqLength_) {
                validMultiByte_ = true;
                seqLength_ = seqSeen_ = 0;
            }
            return;
        }
        invalidUtf8_ = true;
        seqLength_ = seqSeen_ = 0;
        // The breaking byte may itself start a sequence.
    }
    if (byte < 0x80)
        return;
    // C0 and C1 could only start overlong forms, and leads above F4 would pass U+10FFFF. A
    // continuation byte outside a sequence is invalid too.
    if (byte >= 0xC2 && byte <= 0xDF)
        seqLength_ = 2;
    else if (byte >= 0xE0 && byte <= 0xEF)
        seqLength_ = 3;
    else if (byte >= 0xF0 && byte <= 0xF4)
        seqLength_ = 4;
    else
        invalidUtf8_ = true;
    seqSeen_ = seqLength_ != 0 ? 1 : 0;
}

int32_t InputStream::next() {
    for (;;) {
        if (readPos_ >= validLen_ && pendingCount_ == 0) {
            if (eof_)
                break;
            refill();
            if (validLen_ == 0)
                break;
        }
        // Taken before the byte is read, and again after a swallowed LF: in "a\r\nb" it becomes 2
        // after the CR and 3 after the LF, where b stands.
        if (lastLineEnd_ != 0)
            lineStart_ = consumed_;
        const int32_t c = readByte();
        if (c == End)
            continue;
        // A CR has already been given as 10, so the CRs and the one LF that follow it yield
        // nothing: "a\r\r\nb" comes out as a, 10, b and counts one line end.
        if (pendingCr_) {
            if (c == 10) {
                pendingCr_ = false;
                lineEndFlags_ |= LfSeen;
                continue;
            }
            if (c == 13) {
                lineEndFlags_ |= CrAfterCr;
                continue;
            }
            pendingCr_ = false;
        }
        lastLineEnd_ = 0;
        // A marked file is UTF-8 whatever it holds.
        if (decodeMode_ == Raw)
            checkUtf8(static_cast<uint8_t>(c));
        // Byte 26 ends a line as well but sets no flag, so describe() does not show it.
        if (c == 10 || c == 13 || c == 26) {
            lastLineEnd_ = c;
            ++lineCount_;
            if (c == 13) {
                lineEndFlags_ |= CrEnd;
                pendingCr_ = true;
            } else if (c == 10) {
                lineEndFlags_ |= LfSeen;
            }
            return 10;
        }
        return c;
    }
    // An empty file ends here at once with no lines, as lastLineEnd_ starts at 1. The text "ab"
    // gets one added line feed, and setting lastLineEnd_ to 1 makes the call after it return End.
    if (lastLineEnd_ != 0)
        return End;
    ++lineCount_;
    lastLineEnd_ = 1;
    endsWithoutLineEnd_ = true;
    return 10;
}

// Never refills: at the end of the block it returns an empty run, and next() has to read on.
std::string_view InputStream::plainRun(int32_t step) {
    // Where next() would record nothing about these bytes but their count.
    if (pendingCount_ != 0 || pendingCr_)
        return {};
    if (decodeMode_ == Utf16LE || decodeMode_ == Utf16BE)
        return plainUnits(step);
    // The next byte breaks or continues an open sequence, which only checkUtf8() can record.
    if (seqLength_ != 0)
        return {};
    const uint8_t* begin = block_.data() + readPos_;
    // With a step of 4096 and 4000 bytes consumed, at most 96 are taken. step must be above 0.
    const size_t limit = std::min<size_t>(validLen_ - readPos_, static_cast<size_t>(step - consumed_ % step));
    size_t length = 0;
    while (length < limit) {
        const uint8_t byte = begin[length];
        if (byte == 0 || byte >= 0x80 || byte == 10 || byte == 13 || byte == 26)
            break;
        ++length;
    }
    if (length == 0)
        return {};
    // The same line bookkeeping as in next(). An empty run returns before it and changes nothing.
    if (lastLineEnd_ != 0) {
        lineStart_ = consumed_;
        lastLineEnd_ = 0;
    }
    readPos_ += length;
    consumed_ += static_cast<int32_t>(length);
    // Points into block_ itself, so it must be used before a later call refills the block.
    return {reinterpret_cast<const char*>(begin), length};
}

std::string_view InputStream::plainUnits(int32_t step) {
    const size_t highByte = decodeMode_ == Utf16LE ? 1 : 0;
    const uint8_t* begin = block_.data() + readPos_;
    const size_t bytes = std::min<size_t>(validLen_ - readPos_, static_cast<size_t>(step - consumed_ % step));
    // Whole units only: 7 bytes up to the step allow 3 units, and a single byte allows none and is
    // left to next().
    const size_t limit = std::min(bytes / 2, runBuffer_.size());
    size_t length = 0;
    while (length < limit) {
        const uint8_t high = begin[2 * length + highByte];
        const uint8_t low = begin[2 * length + 1 - highByte];
        if (high != 0 || low == 0 || low >= 0x80 || low == 10 || low == 13 || low == 26)
            break;
        runBuffer_[length++] = static_cast<char>(low);
    }
    if (length == 0)
        return {};
    if (lastLineEnd_ != 0) {
        lineStart_ = consumed_;
        lastLineEnd_ = 0;
    }
    readPos_ += 2 * length;
    consumed_ += static_cast<int32_t>(2 * length);
    return {runBuffer_.data(), length};
}

TextEncoding InputStream::encoding() const {
    if (hasBom_ && decodeMode_ == Utf16LE)
        return TextEncoding::Utf16LE;
    if (hasBom_ && decodeMode_ == Utf16BE)
        return TextEncoding::Utf16BE;
    if ((hasBom_ && decodeMode_ == Utf8) || (!invalidUtf8_ && validMultiByte_))
        return TextEncoding::Utf8;
    return TextEncoding::Ansi;
}

std::string InputStream::describe() const {
    std::string text = fmt::format("{}  -  {} bytes  -  {} lines", reader_->dateTimeText(), fileSize_, lineCount_);
    if (lineEndFlags_ != 0) {
        text += "  - ";
        // The flags cover the whole text, so CR LF pairs and a mixture of lone CRs and lone LFs
        // both read "crlf".
        if (lineEndFlags_ & CrEnd)
            text += "cr";
        if (lineEndFlags_ & CrAfterCr)
            text += "cr";
        if (lineEndFlags_ & LfSeen)
            text += "lf";
    }
    const bool utf16 = decodeMode_ == Utf16LE || decodeMode_ == Utf16BE;
    if (invalidUtf8_) {
        if (utf16)
            text += "  - utf16";
    } else if (validMultiByte_ || (hasBom_ && decodeMode_ == Utf8)) {
        text += "  - utf8";
        if (hasBom_ && decodeMode_ == Utf8)
            text += "+bom";
    } else if (utf16) {
        text += "  - utf16";
    }
    return text;
}
