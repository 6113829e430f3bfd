#pragma once
// One code point as UTF-8, for decoders that build their text character by
// character.
#include <array>
#include <cstdint>

struct Utf8Bytes {
    std::array<uint8_t, 4> bytes{};  // slots beyond `count` are 0
    uint8_t count = 0;
};

// Surrogates and values above U+10FFFF become U+FFFD.
Utf8Bytes encodeUtf8(uint32_t codePoint);
