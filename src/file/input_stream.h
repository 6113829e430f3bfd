#pragma once
// Turns a file's bytes into the text the comparison hashes, one byte at a
// time: decodes UTF-16 into UTF-8, passes 8-bit bytes (marked UTF-8 too)
// through, gives every line end as one line feed and records what it saw on
// the way. What a decoding cannot read stays a character of its own that
// equals only itself: a NUL byte is byte 0, a byte that starts no UTF-8
// character stays that byte, an unpaired UTF-16 surrogate is its unit in
// UTF-8's three-byte form (which no character takes), and the odd last byte
// of a UTF-16 file is two bytes no decoded text holds.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "file/file_reader.h"
#include "file/text_encoding.h"
#include "util/utf8_encode.h"

class InputStream {
public:
    enum DecodeMode : int32_t { Utf8 = 0, Utf16LE = 1, Utf16BE = 2, Raw = 3 };
    enum LineEndFlags : uint8_t { CrEnd = 0x1, LfSeen = 0x2, CrAfterCr = 0x4 };

    // Reads the first block and detects the byte-order mark.
    explicit InputStream(std::unique_ptr<IFileReader> reader);
    virtual ~InputStream() = default;

    // What next() gives at the end of the text.
    static constexpr int32_t End = -1;

    // The next byte of text (0..255, 0 a NUL), 10 for every line end, End at
    // the end.
    int32_t next();
    // A run of bytes that next() would hand out one by one unchanged, taken
    // at once: ASCII within a line, no line end and no NUL. It ends before
    // the bytes consumed pass a multiple of `step`. Empty when the next byte
    // needs next(). UTF-16 runs are decoded into a buffer of the stream's,
    // valid until the next call.
    std::string_view plainRun(int32_t step);
    // The summary line; complete once next() has returned 0.
    virtual std::string describe() const;

    int32_t bytesConsumed() const { return consumed_; }
    int32_t lineStart() const { return lineStart_; }
    int32_t lineCount() const { return lineCount_; }
    int32_t fileSize() const { return fileSize_; }
    DecodeMode decodeMode() const { return decodeMode_; }
    bool hasByteOrderMark() const { return hasBom_; }
    uint8_t lineEndFlags() const { return lineEndFlags_; }
    bool invalidUtf8() const { return invalidUtf8_; }
    bool validMultiByte() const { return validMultiByte_; }
    // A byte of 0x80 or more was seen (undecoded and UTF-8 files).
    bool sawNonAscii() const { return sawNonAscii_; }
    // The encoding these findings name, once the text is read: a mark's,
    // else UTF-8 when valid multi-byte sequences and no invalid one were
    // seen, else ANSI (pure ASCII too).
    TextEncoding encoding() const;
    // The text ended without a line end after its last line.
    bool endsWithoutLineEnd() const { return endsWithoutLineEnd_; }

private:
    static constexpr size_t kBlock = 8192;

    // Reads into the block behind `keep` bytes; throws past the size limit.
    int32_t readBlock(size_t keep, int32_t count);
    void refill();
    bool ensure(size_t count);
    bool fetch(uint8_t& byte);
    uint8_t takePending();
    // The next byte of the decoded text, or End when none is left.
    int32_t readByte();
    void decodeUtf16(uint8_t first);
    void setPending(const Utf8Bytes& bytes);
    void checkUtf8(uint8_t byte);
    std::string_view plainUnits(int32_t step);

    std::vector<uint8_t> block_;
    uint64_t readPos_ = 0;
    uint64_t validLen_ = 0;
    std::array<uint8_t, 4> pending_{};
    uint8_t pendingCount_ = 0;
    uint8_t pendingIndex_ = 0;
    int32_t consumed_ = 0;
    bool eof_ = false;
    std::unique_ptr<IFileReader> reader_;
    int32_t lineStart_ = 0;
    int32_t lineCount_ = 0;
    int32_t lastLineEnd_ = 1;
    bool pendingCr_ = false;
    uint8_t lineEndFlags_ = 0;
    int32_t fileSize_ = 0;
    DecodeMode decodeMode_ = Raw;
    bool hasBom_ = false;
    uint64_t seqSeen_ = 0;
    uint64_t seqLength_ = 0;
    bool invalidUtf8_ = false;
    bool validMultiByte_ = false;
    bool sawNonAscii_ = false;
    bool endsWithoutLineEnd_ = false;
    int64_t bytesRead_ = 0;              // from the file, against the size limit
    std::array<char, 128> runBuffer_{};  // an ASCII run of UTF-16 units
};
