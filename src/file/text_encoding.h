#pragma once
// How a text file's bytes are read and written. The byte-order mark is a
// separate flag.
#include <cstdint>

enum class TextEncoding : int32_t {
    NotText = 0,  // loaded as something else than text
    Ansi = 1,     // the system code page; pure ASCII counts as this
    Utf8 = 2,
    Utf16LE = 3,
    Utf16BE = 4,
};
