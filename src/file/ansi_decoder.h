#pragma once
// Text in a code page (the system's, for ANSI files) decoded piece by piece
// into the UTF-8 the comparison hashes: every character the code page
// defines becomes its UTF-8, the text the view shows, and a byte that starts
// no character of the code page stays that byte, so that it equals only
// itself. A character split between two pieces is decoded whole, so a line
// of any length is decoded without being held.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class AnsiDecoder {
    // A single-byte code page's character of each byte, as UTF-8, worked
    // out once: such a code page decodes byte by byte, so a line decodes as
    // the view's conversion of the whole line does.
    struct ByteCharacter {
        std::array<char, 3> bytes{};
        uint8_t count = 0;
    };

public:
    // 0 is the system code page (CP_ACP), as the view reads ANSI lines.
    explicit AnsiDecoder(uint32_t codePage = 0);

    // Appends the UTF-8 of `bytes` to `out`; the bytes of a character that
    // may go on in the next piece are kept for it.
    void decode(std::string_view bytes, std::string& out);
    // The line ended: what was kept is appended as bytes no character took.
    void finish(std::string& out);

    // Whether the code page decodes byte by byte (a single-byte code page);
    // then characterOf gives each byte's UTF-8 as decode would.
    bool byteWise() const { return shape_ == Shape::SingleByte; }
    std::string_view characterOf(uint8_t byte) const {
        const ByteCharacter& character = byteCharacters_[byte];
        return {character.bytes.data(), character.count};
    }

private:
    enum class Shape : uint8_t { SingleByte, LeadBytes, Utf8 };

    // The length of the character that starts with `byte`, by its shape.
    size_t lengthFrom(uint8_t byte) const;
    // Decodes whole characters; returns false when one cannot be decoded.
    bool decodeWhole(std::string_view bytes, std::string& out);
    // Character by character, each byte that starts none kept as it is.
    void decodeEach(std::string_view bytes, std::string& out);

    uint32_t codePage_;
    Shape shape_ = Shape::SingleByte;
    std::array<bool, 256> leadByte_{};
    std::array<ByteCharacter, 256> byteCharacters_{};
    std::string kept_;    // the start of a character cut off by the piece's end
    std::string joined_;  // the kept bytes and the next piece
    std::wstring wide_;   // the UTF-16 of a piece, kept for its storage
};
