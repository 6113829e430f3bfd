#pragma once
// One code point as UTF-8, for decoders that build their text character by
// character. Inline: the text input stream calls it for every decoded
// character.
#include <array>
#include <cstdint>

struct Utf8Bytes {
    std::array<uint8_t, 4> bytes{};  // slots beyond `count` are 0
    uint8_t count = 0;
};

inline constexpr uint32_t kReplacementCharacter = 0xFFFD;

// Surrogates and values above U+10FFFF become U+FFFD.
inline Utf8Bytes encodeUtf8(uint32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = kReplacementCharacter;
    Utf8Bytes out;
    auto& b = out.bytes;
    if (cp < 0x80) {
        b[0] = static_cast<uint8_t>(cp);
        out.count = 1;
    } else if (cp < 0x800) {
        b[0] = static_cast<uint8_t>(0xC0 | cp >> 6);
        b[1] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
        out.count = 2;
    } else if (cp < 0x10000) {
        b[0] = static_cast<uint8_t>(0xE0 | cp >> 12);
        b[1] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
        b[2] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
        out.count = 3;
    } else {
        b[0] = static_cast<uint8_t>(0xF0 | cp >> 18);
        b[1] = static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F));
        b[2] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
        b[3] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
        out.count = 4;
    }
    return out;
}
