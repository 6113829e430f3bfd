#pragma once
// Files of the formats whose headers the program reads itself, made to give
// a chosen pixel size, with a little body after the header: how large a
// picture each claims is all that counts.
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>

#include "support/temp_folder.h"

namespace oversized_test {

inline void put16(std::string& bytes, uint16_t value, bool bigEndian) {
    const char low = static_cast<char>(value & 0xFF);
    const char high = static_cast<char>(value >> 8);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
}

inline void put32(std::string& bytes, uint32_t value, bool bigEndian) {
    put16(bytes, static_cast<uint16_t>(bigEndian ? value >> 16 : value & 0xFFFF), bigEndian);
    put16(bytes, static_cast<uint16_t>(bigEndian ? value & 0xFFFF : value >> 16), bigEndian);
}

}  // namespace oversized_test

// A picture of a file made here: its name's extension says the format (GIF,
// DDS, SGI or IFF; GIF, SGI and IFF hold 16-bit sizes). IFF's decoder is
// off: such a file is no image.
struct OversizedCase {
    const char* file;
    uint32_t width;
    uint32_t height;
};

inline void PrintTo(const OversizedCase& c, std::ostream* out) {
    *out << c.file;
}

// The header of the format the name's extension says, with a little body.
inline std::string oversizedHeader(const std::string& name, uint32_t width32, uint32_t height32) {
    using oversized_test::put16;
    using oversized_test::put32;
    const auto width = static_cast<uint16_t>(width32);
    const auto height = static_cast<uint16_t>(height32);
    std::string bytes;
    if (name.ends_with(".gif")) {
        bytes = "GIF89a";
        put16(bytes, width, false);
        put16(bytes, height, false);
        bytes += std::string("\0\0\0\x2C\0\0\0\0", 8);
        put16(bytes, width, false);
        put16(bytes, height, false);
        bytes += std::string("\0\x08\x02\x4C\x01\0\x3B", 7);
    } else if (name.ends_with(".dds")) {
        bytes = "DDS ";
        put32(bytes, 124, false);
        put32(bytes, 0x100F, false);
        put32(bytes, height32, false);
        put32(bytes, width32, false);
        bytes.resize(76);
        put32(bytes, 32, false);    // the pixel format's size
        put32(bytes, 0x41, false);  // RGB and alpha
        put32(bytes, 0, false);
        put32(bytes, 32, false);
        for (const uint32_t mask : {0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u})
            put32(bytes, mask, false);
        bytes.resize(128 + 4096);
    } else if (name.ends_with(".sgi")) {
        put16(bytes, 474, true);
        bytes += std::string("\0\x01", 2);
        put16(bytes, 3, true);
        put16(bytes, width, true);
        put16(bytes, height, true);
        put16(bytes, 3, true);
        bytes.resize(512 + 4096);
    } else if (name.ends_with(".iff")) {
        bytes = "FORM";
        put32(bytes, 4 + 28 + 8 + 4096, true);
        bytes += "ILBMBMHD";
        put32(bytes, 20, true);
        put16(bytes, width, true);
        put16(bytes, height, true);
        // Origin, 24 planes, no mask or compression, aspect 10:11.
        bytes += std::string("\0\0\0\0\x18\0\0\0\0\0\x0A\x0B", 12);
        put16(bytes, width, true);
        put16(bytes, height, true);
        bytes += "BODY";
        put32(bytes, 4096, true);
        bytes.resize(bytes.size() + 4096);
    }
    return bytes;
}

// Small files whose headers give more pixels than a picture may have to be
// decoded: a 12 KB BMP of 64 x 100,000,000 stored top-down and a valid
// 900 KB PNG of 30,000 x 30,000 (made by oversized_images.py among the image
// fixtures), and the headers made here.
inline constexpr OversizedCase kOversizedCases[] = {
    {"tall.bmp", 64, 100000000},  {"square.png", 30000, 30000}, {"wide.gif", 65535, 65535},
    {"deep.dds", 100000, 100000}, {"tall.sgi", 65535, 65535},
};

// The case's file: the fixture of that name when there is one, else made in
// `scratch`.
inline std::filesystem::path oversizedFile(const std::filesystem::path& fixtures, const std::filesystem::path& scratch,
                                           const OversizedCase& c) {
    const std::filesystem::path made = fixtures / "oversized" / c.file;
    if (std::filesystem::exists(made))
        return made;
    const std::filesystem::path path = scratch / c.file;
    testing_support::write_file(path, oversizedHeader(c.file, c.width, c.height));
    return path;
}
