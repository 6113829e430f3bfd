#pragma once
// OpenEXR pictures written by OpenEXR itself, for the tests of what decoding
// them takes: tiled ones of any tile size, level mode and compression, and
// luminance-chroma scan lines. Every pixel holds one value (the frame
// buffer repeats a single pixel), so a picture of 48 megapixels is written
// from a few bytes.
#include <cstdint>
#include <string>

struct OpenExrLayout {
    uint32_t width = 0;
    uint32_t height = 0;
    // 0 for scan lines.
    uint32_t tileWidth = 0;
    uint32_t tileHeight = 0;
    // An Imf::Compression.
    int compression = 0;
    // "RGB", "RGBA" or "Y" of half floats, "RGBF" of 32-bit floats, "YC"
    // (luminance and chroma, scan lines only, as RgbaOutputFile writes them).
    const char* channels = "RGB";
    // A tiled picture's level mode: all levels of a mipmap, not one.
    bool mipmap = false;
};

// The file's bytes, every pixel `value` in each channel; the pixel at `x`
// of every row `differentValue` when not equal to `value`.
std::string openExrBytes(const OpenExrLayout& layout, float value = 0.5f, uint32_t x = 0,
                         float differentValue = 0.5f);
