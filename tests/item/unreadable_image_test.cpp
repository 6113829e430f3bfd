// Pictures FreeImage recognises but has no reading for: a grey and alpha TGA
// (as GIMP writes them), a DDS with a DX10 header, a tiled TIFF with
// separate planes. Each is compared by its bytes, its first row saying in
// words why it is not shown, where the first two failed with "the decoder
// gave no reason" and the TIFF was a binary file without a word. The kinds
// FreeImage reads beside them still decode.
#include <windows.h>

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "compare/diff_table.h"
#include "compare/item_selection.h"
#include "item/bin_file.h"
#include "item/header_bytes_in_memory.h"
#include "item/img_file.h"
#include "item/item_factory.h"
#include "item/unreadable_image.h"
#include "support/temp_folder.h"
#include "util/status_io.h"
#include "util/str.h"

namespace {

namespace fs = std::filesystem;
using FileBytes = std::vector<uint8_t>;
using testing_support::TempFolder;
using testing_support::write_file;

void putLittleEndian(FileBytes& bytes, uint64_t value, unsigned size) {
    for (unsigned i = 0; i < size; ++i)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A TGA of 4 x 2 pixels of that image type and depth, its pixels after it.
FileBytes tga(uint8_t type, uint8_t depth) {
    FileBytes bytes = {0, 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    putLittleEndian(bytes, 4, 2);
    putLittleEndian(bytes, 2, 2);
    bytes.push_back(depth);
    bytes.push_back(depth == 16 || depth == 32 ? 0x08 : 0x00);  // alpha bits
    bytes.resize(bytes.size() + 4 * 2 * depth / 8, 0x5A);
    return bytes;
}

constexpr uint32_t kDdsFourCc = 0x4;
constexpr uint32_t kDdsRgb = 0x40;
constexpr uint32_t kDdsLuminance = 0x20000;

uint32_t fourCharacterCode(const char (&text)[5]) {
    return uint32_t{static_cast<uint8_t>(text[0])} | uint32_t{static_cast<uint8_t>(text[1])} << 8 |
           uint32_t{static_cast<uint8_t>(text[2])} << 16 | uint32_t{static_cast<uint8_t>(text[3])} << 24;
}

// A DDS of 8 x 4 pixels whose pixel format has those flags and code (a
// DX10 one followed by its extended header), 32 bits a pixel for RGB, and
// enough bytes after it for its pixels.
FileBytes dds(uint32_t flags, uint32_t fourCc, uint32_t rgbBits = 0) {
    FileBytes bytes = {'D', 'D', 'S', ' '};
    putLittleEndian(bytes, 124, 4);
    putLittleEndian(bytes, 0x1007, 4);  // caps, height, width, pixel format
    putLittleEndian(bytes, 4, 4);       // height
    putLittleEndian(bytes, 8, 4);       // width
    bytes.resize(76, 0);
    putLittleEndian(bytes, 32, 4);
    putLittleEndian(bytes, flags, 4);
    putLittleEndian(bytes, fourCc, 4);
    putLittleEndian(bytes, rgbBits, 4);
    for (const uint32_t mask : {0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u})
        putLittleEndian(bytes, rgbBits != 0 ? mask : 0, 4);
    putLittleEndian(bytes, 0x1000, 4);  // a texture
    bytes.resize(128, 0);
    if (fourCc == fourCharacterCode("DX10")) {
        putLittleEndian(bytes, 28, 4);  // R8G8B8A8_UNORM
        putLittleEndian(bytes, 3, 4);   // a 2-D texture
        putLittleEndian(bytes, 0, 4);
        putLittleEndian(bytes, 1, 4);
        putLittleEndian(bytes, 0, 4);
    }
    bytes.resize(bytes.size() + 8 * 4 * 4, 0x3C);
    return bytes;
}

constexpr uint32_t kContiguous = 1;
constexpr uint32_t kSeparate = 2;
constexpr uint32_t kRgb = 2;
constexpr uint32_t kYCbCr = 6;

// An uncompressed TIFF of 16 x 16 8-bit samples in one 16 x 16 tile (or in
// strips without `tiled`), three samples a pixel, in one plane or three.
FileBytes tiffOfPlanes(uint32_t planes, uint32_t photometric, bool tiled = true) {
    struct Entry {
        uint16_t tag;
        uint16_t type;
        uint32_t count;
        uint32_t value;
    };
    const uint32_t chunks = planes == kSeparate ? 3 : 1;
    const uint32_t chunkBytes = 16 * 16 * 3 / chunks;
    const uint16_t offsets = tiled ? 324 : 273;
    const uint16_t counts = tiled ? 325 : 279;
    std::vector<Entry> entries = {{256, 3, 1, 16},          {257, 3, 1, 16}, {258, 3, 1, 8},     {259, 3, 1, 1},
                                  {262, 3, 1, photometric}, {277, 3, 1, 3},  {284, 3, 1, planes}};
    if (tiled) {
        entries.push_back({322, 3, 1, 16});
        entries.push_back({323, 3, 1, 16});
    } else {
        entries.push_back({278, 3, 1, 16});
    }
    const auto directoryBytes = static_cast<uint32_t>(2 + 12 * (entries.size() + 2) + 4);
    const uint32_t arraysAt = 8 + directoryBytes;
    const uint32_t dataAt = arraysAt + (chunks > 1 ? 2 * 4 * chunks : 0);
    entries.push_back({offsets, 4, chunks, chunks > 1 ? arraysAt : dataAt});
    entries.push_back({counts, 4, chunks, chunks > 1 ? arraysAt + 4 * chunks : chunkBytes});
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    FileBytes bytes = {'I', 'I', 42, 0};
    putLittleEndian(bytes, 8, 4);
    putLittleEndian(bytes, entries.size(), 2);
    for (const Entry& e : entries) {
        putLittleEndian(bytes, e.tag, 2);
        putLittleEndian(bytes, e.type, 2);
        putLittleEndian(bytes, e.count, 4);
        putLittleEndian(bytes, e.value, e.type == 3 ? 2 : 4);
        if (e.type == 3)
            putLittleEndian(bytes, 0, 2);
    }
    putLittleEndian(bytes, 0, 4);
    if (chunks > 1) {
        for (uint32_t i = 0; i < chunks; ++i)
            putLittleEndian(bytes, dataAt + i * chunkBytes, 4);
        for (uint32_t i = 0; i < chunks; ++i)
            putLittleEndian(bytes, chunkBytes, 4);
    }
    for (uint32_t i = 0; i < chunks * chunkBytes; ++i)
        bytes.push_back(static_cast<uint8_t>(i * 7));
    return bytes;
}

struct KindCase {
    const char* name;
    int format;
    FileBytes bytes;
    bool headerLoaded;
    // Empty for a kind FreeImage reads.
    std::string reason;
};

// What each header says of FreeImage's reading of it, by FreeImage's own
// rules: its TARGA decoder reads 8-bit colour maps and grey and 16-, 24- and
// 32-bit true colour; its DDS decoder RGB pixels and DXT1, DXT3 and DXT5
// blocks; its TIFF decoder refuses separate planes tile by tile and of
// LogLuv, with the header.
TEST(UnreadablePicture, NamesTheKindsFreeImageHasNoReadingFor) {
    const std::vector<KindCase> cases = {
        {"grey and alpha TGA", FIF_TARGA, tga(3, 16), true, "FreeImage reads no 16-bit grey and alpha TGA"},
        {"run-length grey and alpha TGA", FIF_TARGA, tga(11, 16), true, "FreeImage reads no 16-bit grey and alpha TGA"},
        {"24-bit grey TGA", FIF_TARGA, tga(3, 24), true, "FreeImage reads no 24-bit grey TGA"},
        {"16-bit colour-mapped TGA", FIF_TARGA, tga(1, 16), true, "FreeImage reads no 16-bit colour-mapped TGA"},
        {"8-bit true-colour TGA", FIF_TARGA, tga(10, 8), true, "FreeImage reads no 8-bit true-colour TGA"},
        {"grey TGA", FIF_TARGA, tga(3, 8), true, ""},
        {"colour-mapped TGA", FIF_TARGA, tga(9, 8), true, ""},
        {"16-bit TGA", FIF_TARGA, tga(2, 16), true, ""},
        {"32-bit TGA", FIF_TARGA, tga(10, 32), true, ""},
        {"DX10 DDS", FIF_DDS, dds(kDdsFourCc, fourCharacterCode("DX10")), true,
         "FreeImage reads no DDS with a DX10 header"},
        {"ATI2 DDS", FIF_DDS, dds(kDdsFourCc, fourCharacterCode("ATI2")), true,
         "FreeImage reads no DDS of the pixel format ATI2"},
        {"half-float DDS", FIF_DDS, dds(kDdsFourCc, 113), true, "FreeImage reads no DDS of the pixel format 113"},
        {"luminance DDS", FIF_DDS, dds(kDdsLuminance, 0, 8), true, "FreeImage reads no grey (luminance) DDS"},
        {"DXT1 DDS", FIF_DDS, dds(kDdsFourCc, fourCharacterCode("DXT1")), true, ""},
        {"DXT5 DDS", FIF_DDS, dds(kDdsFourCc, fourCharacterCode("DXT5")), true, ""},
        {"RGB DDS", FIF_DDS, dds(kDdsRgb, 0, 32), true, ""},
        {"tiled separate TIFF", FIF_TIFF, tiffOfPlanes(kSeparate, kRgb), false,
         "FreeImage reads no tiled TIFF with separate planes"},
        // Header loaded: FreeImage reads it (or says why it cannot).
        {"tiled separate TIFF, header loaded", FIF_TIFF, tiffOfPlanes(kSeparate, kRgb), true, ""},
        {"tiled separate YCbCr TIFF", FIF_TIFF, tiffOfPlanes(kSeparate, kYCbCr), false, ""},
        {"separate TIFF in strips", FIF_TIFF, tiffOfPlanes(kSeparate, kRgb, false), false, ""},
        {"tiled TIFF", FIF_TIFF, tiffOfPlanes(kContiguous, kRgb), false, ""},
        {"a PNG", FIF_PNG, tga(3, 16), true, ""},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<UnreadablePicture> unreadable =
            unreadablePicture(c.format, headerBytesInMemory(c.bytes), c.headerLoaded);
        EXPECT_EQ(unreadable ? unreadable->reason : std::string(), c.reason);
    }
    const std::optional<UnreadablePicture> greyAndAlpha =
        unreadablePicture(FIF_TARGA, headerBytesInMemory(tga(3, 16)), true);
    ASSERT_TRUE(greyAndAlpha);
    EXPECT_EQ(unreadableImageText(*greyAndAlpha),
              "Image of 4 x 2 pixels, not decoded (FreeImage reads no 16-bit grey and alpha TGA): compared by its "
              "bytes");
}

struct FileCase {
    const char* file;
    FileBytes bytes;
    const char* heading;
};

// Each file, alone and beside a copy of itself or one a byte apart, is a
// binary file whose first row says why; asked to decode all the same, as
// when the file changed after its kind was told, it fails naming the kind.
TEST(UnreadableImage, IsComparedByItsBytesSayingWhy) {
    const std::vector<FileCase> cases = {
        {"grey-alpha.tga", tga(3, 16),
         "Image of 4 x 2 pixels, not decoded (FreeImage reads no 16-bit grey and alpha TGA): compared by its bytes"},
        {"texture.dds", dds(kDdsFourCc, fourCharacterCode("DX10")),
         "Image of 8 x 4 pixels, not decoded (FreeImage reads no DDS with a DX10 header): compared by its bytes"},
        {"planes.tif", tiffOfPlanes(kSeparate, kRgb),
         "Image of 16 x 16 pixels, not decoded (FreeImage reads no tiled TIFF with separate planes): compared by its "
         "bytes"},
    };
    TempFolder folder;
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path path = folder.path() / c.file;
        const fs::path copy = folder.path() / (std::string("copy-") + c.file);
        const fs::path changed = folder.path() / (std::string("changed-") + c.file);
        write_file(path, std::string(c.bytes.begin(), c.bytes.end()));
        fs::copy_file(path, copy);
        FileBytes other = c.bytes;
        other.back() ^= 0x55;
        write_file(changed, std::string(other.begin(), other.end()));

        EXPECT_EQ(fileItemKind(path, c.file), FileItemKind::UnreadableImage);
        const std::unique_ptr<DiffFile> item = createFileItem(path, c.file);
        ASSERT_NE(dynamic_cast<BinFile*>(item.get()), nullptr);
        ASSERT_TRUE(item->load(path, CompareSettings{}, &NullStatusIO::instance()));
        EXPECT_EQ(item->rowText(0).value_or(""), c.heading);

        for (const fs::path* right : {&copy, &changed}) {
            CompareSettings settings;
            ItemSelection pair(settings);
            const std::string l = str::path_to_utf8(path);
            const std::string r = str::path_to_utf8(*right);
            pair.setPaths(l, r, l, r);
            ASSERT_TRUE(pair.analyze(NullStatusIO::instance())) << pair.errorText();
            EXPECT_EQ(pair.lineText(0, 0), c.heading);
            EXPECT_EQ(pair.lineText(0, 1), c.heading);
            int differentRows = 0;
            for (int32_t i = 0; i < pair.table().rowCount(); ++i)
                differentRows += (pair.row(i)->flags & RowFlags::Different) != 0 ? 1 : 0;
            EXPECT_EQ(differentRows != 0, right == &changed);
        }

        if (std::string(c.file).ends_with(".tif"))
            continue;  // its header does not load: it never reaches a decode
        ImgFile image;
        try {
            image.load(path, CompareSettings{}, &NullStatusIO::instance());
            ADD_FAILURE() << "decoded";
        } catch (const std::runtime_error& e) {
            const std::string heading = c.heading;
            const std::string reason = heading.substr(heading.find('(') + 1, heading.find(')') - heading.find('(') - 1);
            EXPECT_EQ(e.what(), "cannot read image '" + std::string(c.file) + "': " + reason);
        }
    }
}

// Their neighbours FreeImage reads decode as before: an 8-bit grey TGA, a
// DXT1 DDS, a TIFF of one plane in tiles.
TEST(UnreadableImage, TheKindsBesideThemStillDecode) {
    const std::vector<std::pair<const char*, FileBytes>> files = {
        {"grey.tga", tga(3, 8)},
        {"blocks.dds", dds(kDdsFourCc, fourCharacterCode("DXT1"))},
        {"tiles.tif", tiffOfPlanes(kContiguous, kRgb)}};
    TempFolder folder;
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        const fs::path path = folder.path() / name;
        write_file(path, std::string(bytes.begin(), bytes.end()));
        EXPECT_EQ(fileItemKind(path, name), FileItemKind::Image);
        ImgFile image;
        EXPECT_TRUE(image.load(path, CompareSettings{}, &NullStatusIO::instance()));
        EXPECT_NE(image.imageData(), nullptr);
    }
}

}  // namespace
