// Pictures of the sizes today's cameras and renderers make, written here:
// Bayer DNGs of 24 and 45 megapixels and OpenEXR files of 8000 x 6000
// half-float pixels, in scan lines and in tiles, their pixels zeros left as
// holes in the file or one value throughout. A pair is
// decoded a side at a time, each side within what its header accounts for,
// and holds both bitmaps with the larger passing peak of the two; such pairs
// used to be compared by their bytes, both decodes counted at once.
#include <windows.h>

#include <FreeImage.h>
#include <ImfCompression.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "compare/diff_table.h"
#include "compare/item_selection.h"
#include "item/image_data.h"
#include "item/image_decode_cost.h"
#include "item/image_library.h"
#include "item/item_factory.h"
#include "item/openexr_writer.h"
#include "item/oversized_headers.h"
#include "support/temp_folder.h"
#include "util/kernel_handle.h"
#include "util/status_io.h"
#include "util/str.h"

namespace {

namespace fs = std::filesystem;
using oversized_test::put16;
using oversized_test::put32;
using testing_support::TempFolder;
using testing_support::write_file;

constexpr bool kLittle = false;

// The file grows to `size` bytes, zeros past what was written.
void extendTo(const fs::path& path, uint64_t size) {
    const FileHandle file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file);
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(size);
    ASSERT_TRUE(SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(file.get()));
}

// `bytes` written at `offset` of an open file.
void writeAt(HANDLE file, uint64_t offset, const std::string& bytes) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, &at));
    ASSERT_EQ(written, bytes.size());
}

FileHandle openToWrite(const fs::path& path) {
    return FileHandle(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// A little-endian DNG of 16-bit Bayer samples (red, green, green, blue),
// uncompressed in one strip, as camera raws are; the offset of its pixels.
uint64_t writeBayerDng(const fs::path& path, uint32_t width, uint32_t height) {
    constexpr uint16_t kShort = 3;
    constexpr uint16_t kLong = 4;
    constexpr uint32_t kEntries = 16;
    const uint32_t extraAt = 8 + 2 + 12 * kEntries + 4;
    const uint32_t matrixAt = extraAt + 8;
    const uint32_t pixelsAt = matrixAt + 9 * 8;
    std::string bytes = "II*";
    bytes += '\0';
    put32(bytes, 8, kLittle);
    put16(bytes, kEntries, kLittle);
    const auto entry = [&bytes](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        put16(bytes, tag, kLittle);
        put16(bytes, type, kLittle);
        put32(bytes, count, kLittle);
        if (type == kShort && count == 1) {
            put16(bytes, static_cast<uint16_t>(value), kLittle);
            put16(bytes, 0, kLittle);
        } else {
            put32(bytes, value, kLittle);
        }
    };
    entry(254, kLong, 1, 0);
    entry(256, kLong, 1, width);
    entry(257, kLong, 1, height);
    entry(258, kShort, 1, 16);
    entry(259, kShort, 1, 1);
    entry(262, kShort, 1, 32803);  // a colour filter array
    entry(273, kLong, 1, pixelsAt);
    entry(277, kShort, 1, 1);
    entry(278, kLong, 1, height);
    entry(279, kLong, 1, width * height * 2);
    entry(33421, kShort, 2, 2 | (2 << 16));  // its repeat: 2 x 2
    entry(33422, 1, 4, 0 | (1 << 8) | (1 << 16) | (2 << 24));
    entry(50706, 1, 4, 1 | (4 << 8));  // DNG 1.4
    entry(50708, 2, 8, extraAt);       // the camera's name
    entry(50717, kLong, 1, 65535);     // white level
    entry(50721, 10, 9, matrixAt);     // colour matrix
    put32(bytes, 0, kLittle);
    bytes += std::string("Crafted\0", 8);
    for (int i = 0; i < 9; ++i) {
        put32(bytes, i % 4 == 0 ? 1 : 0, kLittle);
        put32(bytes, 1, kLittle);
    }
    EXPECT_EQ(bytes.size(), pixelsAt);
    write_file(path, bytes);
    extendTo(path, pixelsAt + uint64_t{width} * height * 2);
    return pixelsAt;
}

// An OpenEXR file of half-float red, green and blue, a scanline a block,
// each run-length encoded: the block of a line of zeros after the codec's
// byte order and its differences, a 0 and then 128s, is a literal byte and
// runs of 128. The offset of that first line's literal byte, whose value
// its every byte takes.
uint64_t writeHalfExr(const fs::path& path, uint32_t width, uint32_t height) {
    std::string bytes("\x76\x2F\x31\x01", 4);
    put32(bytes, 2, kLittle);
    const auto attribute = [&bytes](const char* name, const char* type, const std::string& value) {
        bytes += name;
        bytes += '\0';
        bytes += type;
        bytes += '\0';
        put32(bytes, static_cast<uint32_t>(value.size()), kLittle);
        bytes += value;
    };
    std::string channels;
    for (const char* name : {"B", "G", "R"}) {
        channels += name;
        channels += '\0';
        put32(channels, 1, kLittle);  // half
        put32(channels, 0, kLittle);  // linear, reserved
        put32(channels, 1, kLittle);
        put32(channels, 1, kLittle);
    }
    channels += '\0';
    std::string window;
    for (const uint32_t value : {0u, 0u, width - 1, height - 1})
        put32(window, value, kLittle);
    std::string one;
    put32(one, 0x3F800000, kLittle);
    constexpr char kRunLength = 1;
    attribute("channels", "chlist", channels);
    attribute("compression", "compression", std::string(1, kRunLength));
    attribute("dataWindow", "box2i", window);
    attribute("displayWindow", "box2i", window);
    attribute("lineOrder", "lineOrder", std::string(1, '\0'));
    attribute("pixelAspectRatio", "float", one);
    attribute("screenWindowCenter", "v2f", std::string(8, '\0'));
    attribute("screenWindowWidth", "float", one);
    bytes += '\0';
    constexpr uint32_t kLongestRun = 128;
    std::string line("\xFF\x00", 2);
    for (uint32_t left = width * 3 * 2 - 1; left > 0;) {
        const uint32_t run = std::min(left, kLongestRun);
        line += static_cast<char>(run - 1);
        line += '\x80';
        left -= run;
    }
    const uint64_t firstLine = bytes.size() + uint64_t{height} * 8;
    for (uint32_t y = 0; y < height; ++y) {
        const uint64_t at = firstLine + y * (8 + line.size());
        put32(bytes, static_cast<uint32_t>(at), kLittle);
        put32(bytes, static_cast<uint32_t>(at >> 32), kLittle);
    }
    for (uint32_t y = 0; y < height; ++y) {
        put32(bytes, y, kLittle);
        put32(bytes, static_cast<uint32_t>(line.size()), kLittle);
        bytes += line;
    }
    write_file(path, bytes);
    return firstLine + 8 + 1;
}

struct DecodedPair {
    std::unique_ptr<ItemSelection> selection;
    int32_t differentRows = 0;
};

DecodedPair decodedPair(const fs::path& left, const fs::path& right) {
    static CompareSettings settings;
    DecodedPair pair{std::make_unique<ItemSelection>(settings)};
    const std::string l = str::path_to_utf8(left);
    const std::string r = str::path_to_utf8(right);
    pair.selection->setPaths(l, r, l, r);
    EXPECT_TRUE(pair.selection->analyze(NullStatusIO::instance())) << pair.selection->errorText();
    for (int32_t i = 0; i < pair.selection->table().rowCount(); ++i)
        pair.differentRows += (pair.selection->row(i)->flags & RowFlags::Different) != 0 ? 1 : 0;
    return pair;
}

struct LargeCase {
    const char* file;
    ImageDimensions size;
};

void PrintTo(const LargeCase& c, std::ostream* out) {
    *out << c.file;
}

// Writes the picture the case's name says, or, `other`, one a pixel apart.
// A tiled OpenEXR picture is in 256 x 256 tiles, as most programs write
// them, written by OpenEXR.
void writePicture(const fs::path& path, const LargeCase& c, bool other = false) {
    if (std::string(c.file).find("tiled") != std::string::npos) {
        constexpr uint32_t kTileSide = 256;
        constexpr uint32_t kChangedColumn = 17;
        const OpenExrLayout layout{c.size.width, c.size.height, kTileSide, kTileSide, Imf::ZIP_COMPRESSION};
        write_file(path, openExrBytes(layout, 0.5f, kChangedColumn, other ? 0.25f : 0.5f));
        return;
    }
    const uint64_t pixel = path.extension() == ".exr" ? writeHalfExr(path, c.size.width, c.size.height)
                                                      : writeBayerDng(path, c.size.width, c.size.height);
    if (other)
        writeAt(openToWrite(path).get(), pixel, "\x40");
}

// Camera raws of 24, 45 and 61 megapixels and the OpenEXR pictures, in
// scan lines and in tiles: each is a picture, and a pair of two is decoded.
const LargeCase kPairs[] = {
    {"24mp.dng", {6000, 4000}},
    {"45mp.dng", {8256, 5504}},
    {"61mp.dng", {9504, 6336}},
    {"8000x6000.exr", {8000, 6000}},
    {"8000x6000-tiled.exr", {8000, 6000}},
};

class LargePicture : public testing::TestWithParam<LargeCase> {};

TEST_P(LargePicture, IsAPictureAndAPairOfTwoIsDecodedSideBySide) {
    const LargeCase& c = GetParam();
    TempFolder folder;
    const fs::path path = folder.path() / c.file;
    writePicture(path, c);
    EXPECT_EQ(fileItemKind(path, c.file), FileItemKind::Image);
    const std::optional<ImageHeader> header = imageFileHeader(path);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->dimensions, c.size);
    EXPECT_TRUE(isDecodablePair(*header, *header))
        << "a pair takes " << megabytesOf(pairDecodeBytes(*header, *header)) << " MB";
}

INSTANTIATE_TEST_SUITE_P(Today, LargePicture, testing::ValuesIn(kPairs));

// Two such pictures a pixel apart are both decoded, their pixels drawn
// from the file, and differ in their first row.
class LargePictureDecode : public testing::TestWithParam<LargeCase> {};

TEST_P(LargePictureDecode, APairOfTwoIsDecodedAndTheirDifferenceFound) {
    initImageLibrary();
    const LargeCase& c = GetParam();
    TempFolder folder;
    const fs::path left = folder.path() / c.file;
    const fs::path right = folder.path() / (std::string("other-") + c.file);
    writePicture(left, c);
    writePicture(right, c, true);
    const DecodedPair pair = decodedPair(left, right);
    for (int side = 0; side < 2; ++side) {
        SCOPED_TRACE(side);
        const ImageData* image = pair.selection->item(side).imageData();
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width(), static_cast<int32_t>(c.size.width));
        EXPECT_EQ(image->height(), static_cast<int32_t>(c.size.height));
    }
    EXPECT_EQ(pair.differentRows, 1);
}

// A pair of 45-megapixel raws takes about twice as long as one of 24, some
// 20 seconds under Wine: the pair of 24 stands for the larger ones, whose
// decoder takes what its header counts in proportion to the pixels. Each
// pair is an instantiation of its own, a ctest test of its own, so that they
// run beside other tests rather than one after another in one.
INSTANTIATE_TEST_SUITE_P(TodaysRaw, LargePictureDecode, testing::Values(kPairs[0]));
INSTANTIATE_TEST_SUITE_P(TodaysExrScanLines, LargePictureDecode, testing::Values(kPairs[3]));
INSTANTIATE_TEST_SUITE_P(TodaysExrTiles, LargePictureDecode, testing::Values(kPairs[4]));

}  // namespace
