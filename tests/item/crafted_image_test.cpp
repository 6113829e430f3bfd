// Small image files made to cost the decoder far more than their bytes
// (crafted_images.py): a thumbnail or second picture claiming a huge size,
// deep pixels, a pair that fits alone but not together, files cut short.
// Each is told, decoded or compared by its bytes within the bound, and the
// decoder makes no bitmap beyond what it is allowed.
#include <windows.h>

#include <FreeImage.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <io.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compare/diff_table.h"
#include "compare/item_selection.h"
#include "item/bin_file.h"
#include "item/image_decode_cost.h"
#include "item/image_dimensions_print.h"
#include "item/image_library.h"
#include "item/image_source.h"
#include "item/img_file.h"
#include "item/item.h"
#include "item/item_factory.h"
#include "support/temp_folder.h"
#include "util/kernel_handle.h"
#include "util/memory_allowance.h"
#include "util/status_io.h"
#include "util/str.h"

namespace {

namespace fs = std::filesystem;
using testing::MatchesRegex;
using testing_support::TempFolder;
using testing_support::write_file;

const fs::path kCrafted = fs::path(CORVANTA_IMAGE_FIXTURES) / "crafted";

StatusIO& silentStatus() {
    return NullStatusIO::instance();
}

std::unique_ptr<ImgFile> loadedImage(const fs::path& path) {
    auto image = std::make_unique<ImgFile>();
    EXPECT_TRUE(image->load(path, CompareSettings{}, &silentStatus()));
    return image;
}

// A crafted file and the size its header gives the main picture.
struct CraftedCase {
    const char* file;
    ImageDimensions size;
};

void PrintTo(const CraftedCase& c, std::ostream* out) {
    *out << c.file;
}

// A thumbnail is never decoded, whatever it claims: the main picture is
// shown and nothing else is made. The huge ones claim 16,384 x 16,384 (a
// progressive JPEG, read whole into buffers before a row comes out),
// 26,000 x 26,000 and 30,000 x 30,000 in files of a few hundred bytes.
const CraftedCase kThumbnails[] = {
    {"small-thumb-jfxx.jpg", {1, 1}},     {"small-thumb-exif.jpg", {1, 1}}, {"small-thumb-subifd.tif", {16, 16}},
    {"small-thumb-resource.psd", {1, 1}}, {"thumb-jfxx.jpg", {1, 1}},       {"thumb-exif.jpg", {1, 1}},
    {"thumb-subifd.tif", {16, 16}},       {"thumb-exififd.tif", {16, 16}},  {"thumb-resource.psd", {1, 1}},
};

class CraftedThumbnail : public testing::TestWithParam<CraftedCase> {};

TEST_P(CraftedThumbnail, IsNeverDecodedAndTheMainPictureIsShown) {
    const CraftedCase& c = GetParam();
    const fs::path path = kCrafted / c.file;
    EXPECT_EQ(fileItemKind(path, c.file), FileItemKind::Image);
    EXPECT_EQ(imageFileDimensions(path), c.size);
    const std::unique_ptr<ImgFile> image = loadedImage(path);
    ASSERT_NE(image->imageData(), nullptr);
    EXPECT_EQ(image->imageData()->width(), static_cast<int32_t>(c.size.width));
    EXPECT_EQ(image->imageData()->height(), static_cast<int32_t>(c.size.height));
    EXPECT_EQ(FreeImage_GetThumbnail(image->imageData()->bitmap()), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Crafted, CraftedThumbnail, testing::ValuesIn(kThumbnails));

// Pictures within 16,384 x 16,384 pixels whose bytes are past the bound: 16
// bits a channel with alpha (8 bytes a pixel, and a 32-bit copy to draw),
// floating-point colour (12 bytes a pixel, tone-mapped through a float copy),
// and an icon whose directory says 16 x 16 around such a PNG.
const CraftedCase kDeep[] = {
    {"deep-rgba16.png", {16000, 16000}}, {"deep-rgba16.psd", {16384, 16384}}, {"deep.hdr", {16384, 16384}},
    {"deep.pfm", {16384, 16384}},        {"inner-png.ico", {16000, 16000}},
};

class CraftedDeepPicture : public testing::TestWithParam<CraftedCase> {};

TEST_P(CraftedDeepPicture, IsComparedByItsBytesSayingWhatDecodingItTakes) {
    const CraftedCase& c = GetParam();
    const fs::path path = kCrafted / c.file;
    const std::optional<ImageHeader> header = imageFileHeader(path);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->dimensions, c.size);
    EXPECT_GT(header->decodeBytes(), kMaxImageDecodeBytes);
    EXPECT_EQ(fileItemKind(path, c.file), FileItemKind::UndecodedImage);
    std::unique_ptr<DiffFile> item = createFileItem(path, c.file);
    ASSERT_NE(dynamic_cast<BinFile*>(item.get()), nullptr);
    ASSERT_TRUE(item->load(path, CompareSettings{}, &silentStatus()));
    const std::string size = std::to_string(c.size.width) + " x " + std::to_string(c.size.height);
    EXPECT_THAT(item->rowText(0).value_or(""),
                MatchesRegex("Image of " + size +
                             " pixels, not decoded \\(decoding it takes \\d+ MB, more than the 2304 MB "
                             "allowed\\): compared by its bytes"));
    // Asked to decode all the same, as when the file changed after its kind
    // was told, the picture refuses before a pixel is decoded.
    ImgFile image;
    try {
        image.load(path, CompareSettings{}, &silentStatus());
        ADD_FAILURE() << "decoded";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), MatchesRegex("cannot read image '.*': " + size +
                                           " pixels, decoding it takes \\d+ MB, more than the 2304 MB allowed"));
    }
}

INSTANTIATE_TEST_SUITE_P(Crafted, CraftedDeepPicture, testing::ValuesIn(kDeep));

// OpenEXR allocates what each header attribute claims before reading it,
// and tables by the rows of the data window when it opens a file, and the
// decoder used to read on past the end: a preview claiming 4,000 x 4,000
// pixels in 8 bytes, or a header cut short, is no picture; a data window of
// 20,000,000 rows over no pixels is told, and refused at once when decoded.
TEST(CraftedExr, AHeaderClaimingMoreThanTheFileHoldsIsNoPictureAndACutOneIsRefusedAtOnce) {
    for (const char* name : {"preview.exr", "cut-header.exr"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(isImageFile(kCrafted / name));
        EXPECT_EQ(fileItemKind(kCrafted / name, name), FileItemKind::Binary);
    }
    const fs::path tall = kCrafted / "tall.exr";
    EXPECT_EQ(imageFileDimensions(tall), (ImageDimensions{1, 20000000}));
    ImgFile image;
    try {
        image.load(tall, CompareSettings{}, &silentStatus());
        ADD_FAILURE() << "decoded";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), testing::StartsWith("cannot read image 'tall.exr': "));
    }
}

// Analyses a pair of files; rows flagged different counted.
struct AnalysedPair {
    std::unique_ptr<ItemSelection> selection;
    int32_t differentRows = 0;
};

AnalysedPair analysed(const fs::path& left, const fs::path& right) {
    static CompareSettings settings;
    AnalysedPair pair{std::make_unique<ItemSelection>(settings)};
    const std::string l = str::path_to_utf8(left);
    const std::string r = str::path_to_utf8(right);
    pair.selection->setPaths(l, r, l, r);
    EXPECT_TRUE(pair.selection->analyze(silentStatus())) << pair.selection->errorText();
    for (int32_t i = 0; i < pair.selection->table().rowCount(); ++i)
        pair.differentRows += (pair.selection->row(i)->flags & RowFlags::Different) != 0 ? 1 : 0;
    return pair;
}

// 16,384 x 20,000 at 32 bits is 1.25 GiB: one side alone is decoded, two
// side by side are past the bound (both bitmaps and what one decoder takes
// beside its own), so the pair is compared by its bytes and says so on both
// sides, however alike the pictures.
TEST(CraftedPair, TwoPicturesThatFitAloneButNotTogetherAreComparedByTheirBytes) {
    const fs::path half = kCrafted / "pair-half.bmp";
    EXPECT_EQ(fileItemKind(half, "pair-half.bmp"), FileItemKind::Image);
    TempFolder folder;
    const fs::path copy = folder.path() / "copy.bmp";
    const fs::path changed = folder.path() / "changed.bmp";
    fs::copy_file(half, copy);
    std::string bytes = testing_support::read_file(half);
    bytes.back() = static_cast<char>(bytes.back() ^ 0x55);
    write_file(changed, bytes);
    const std::string heading =
        "Image of 16384 x 20000 pixels, not decoded (decoding it and the other picture takes 2505 MB, more than "
        "the 2304 MB allowed): compared by its bytes";
    for (const fs::path* other : {&copy, &changed}) {
        const AnalysedPair pair = analysed(half, *other);
        EXPECT_EQ(pair.selection->item(0).imageData(), nullptr);
        EXPECT_EQ(pair.selection->item(1).imageData(), nullptr);
        EXPECT_NE(dynamic_cast<BinFile*>(pair.selection->item(0).baseItem()), nullptr);
        EXPECT_NE(dynamic_cast<BinFile*>(pair.selection->item(1).baseItem()), nullptr);
        EXPECT_EQ(pair.selection->lineText(0, 0), heading);
        EXPECT_EQ(pair.selection->lineText(0, 1), heading);
        if (other == &copy)
            EXPECT_EQ(pair.differentRows, 0);
        else
            EXPECT_GT(pair.differentRows, 0);
    }
}

// A header that claims 2048 x 2048 pixels over 100 bytes: the decoder goes
// on asking for a byte or two a pixel past the end, and gets nothing at
// once. Both sides decode (the missing pixels black), and differ in their
// bytes.
TEST(CraftedCutShort, APictureCutShortIsDecodedAndComparedInProportionToItsBytes) {
    for (const char* name : {"short.pgm", "short16.pgm"}) {
        SCOPED_TRACE(name);
        const fs::path path = kCrafted / name;
        TempFolder folder;
        const fs::path longer = folder.path() / name;
        write_file(longer, testing_support::read_file(path) + "x");
        const AnalysedPair pair = analysed(path, longer);
        ASSERT_NE(pair.selection->item(0).imageData(), nullptr);
        ASSERT_NE(pair.selection->item(1).imageData(), nullptr);
        EXPECT_EQ(pair.selection->item(0).imageData()->width(), 2048);
        EXPECT_EQ(pair.differentRows, 1);
    }
}

// Every format the decoder reads, cut short after a twentieth of its bytes:
// told by its header, then decoded with what is there or refused with the
// decoder's reason, never hung or crashed on.
TEST(CraftedCutShort, EveryFormatCutShortIsDecodedOrRefused) {
    size_t files = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(kCrafted / "formats")) {
        const fs::path& path = entry.path();
        const std::string name = path.filename().string();
        SCOPED_TRACE(name);
        ++files;
        const FileItemKind kind = fileItemKind(path, name);
        if (kind != FileItemKind::Image)
            continue;
        ImgFile image;
        try {
            if (image.load(path, CompareSettings{}, &silentStatus())) {
                ASSERT_NE(image.imageData(), nullptr);
                EXPECT_GT(image.imageData()->width(), 0);
            }
        } catch (const ImageOverAllowance&) {
            // compared by its bytes
        } catch (const std::runtime_error& e) {
            EXPECT_THAT(e.what(), testing::StartsWith("cannot read image '" + name + "': "));
        }
    }
    EXPECT_GT(files, 20u);
}

// Heap blocks of the sizes a decoder asks for, left full of a pattern: a
// decoder that shows what its memory held would show the pattern.
void dirtyTheHeap() {
    std::vector<void*> blocks;
    for (size_t bytes = 16; bytes <= (size_t{1} << 20); bytes *= 2)
        for (int copy = 0; copy < 4; ++copy) {
            void* block = std::malloc(bytes);
            std::memset(block, 0xA5, bytes);
            blocks.push_back(block);
        }
    for (void* block : blocks)
        std::free(block);
}

std::string pixelsOf(const ImgFile& image) {
    FIBITMAP* bitmap = image.imageData()->bitmap();
    std::string pixels;
    for (unsigned y = 0; y < FreeImage_GetHeight(bitmap); ++y)
        pixels.append(reinterpret_cast<const char*>(FreeImage_GetScanLine(bitmap, static_cast<int>(y))),
                      FreeImage_GetLine(bitmap));
    return pixels;
}

// RLE pictures of 320 x 200 that end after their first packet: what the
// file never gave is the same fixed colour on every decode, never what the
// memory held, so byte-identical files show identical pictures.
TEST(CraftedCutShort, ByteIdenticalRleFilesCutShortShowIdenticalPictures) {
    for (const char* name : {"cut-rle.tga", "cut-rle.pcx"}) {
        SCOPED_TRACE(name);
        std::string first;
        for (int decode = 0; decode < 3; ++decode) {
            dirtyTheHeap();
            const std::unique_ptr<ImgFile> image = loadedImage(kCrafted / name);
            ASSERT_NE(image->imageData(), nullptr);
            EXPECT_EQ(image->imageData()->width(), 320);
            const std::string pixels = pixelsOf(*image);
            EXPECT_EQ(pixels.find('\xA5'), std::string::npos) << "what the memory held shows";
            if (decode == 0)
                first = pixels;
            else
                EXPECT_TRUE(pixels == first) << "decode " << decode << " differs";
        }
    }
}

// JPEG 2000 files whose decoder allocates far more than their header
// accounts for: 2 x 2 precincts shrink every code-block to one sample (4.9
// GB from 118 bytes), and 255 x 257 tiles of 40 components are set up while
// the header is read (3 GB from 185 bytes). The first is compared by its
// bytes saying why; the second is no picture, its header read stopped at
// what a header may take. A TIFF whose 16 x 16 pixels lie in one tile of
// 24,576 x 24,576 and a JP2 whose palette expands into 255 components are
// compared by their bytes too.
TEST(CraftedAllowance, APictureWhoseDecoderAsksForMoreThanItsHeaderCountsIsComparedByItsBytes) {
    for (const char* name : {"many-tiles.j2k", "many-tiles-16.j2k"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(isImageFile(kCrafted / name));
        EXPECT_EQ(fileItemKind(kCrafted / name, name), FileItemKind::Binary);
    }
    for (const char* name : {"precincts.j2k", "precincts-2048.j2k", "huge-tile.tif", "wide-palette.jp2"}) {
        SCOPED_TRACE(name);
        const fs::path path = kCrafted / name;
        const std::optional<ImageHeader> header = imageFileHeader(path);
        ASSERT_TRUE(header);
        TempFolder folder;
        const fs::path copy = folder.path() / name;
        const fs::path changed = folder.path() / (std::string("changed-") + name);
        fs::copy_file(path, copy);
        write_file(changed, testing_support::read_file(path) + "x");
        for (const fs::path* other : {&copy, &changed}) {
            const AnalysedPair pair = analysed(path, *other);
            EXPECT_EQ(pair.selection->item(0).imageData(), nullptr);
            EXPECT_NE(dynamic_cast<BinFile*>(pair.selection->item(0).baseItem()), nullptr);
            EXPECT_NE(dynamic_cast<BinFile*>(pair.selection->item(1).baseItem()), nullptr);
            const std::string size =
                std::to_string(header->dimensions.width) + " x " + std::to_string(header->dimensions.height);
            if (isDecodable(*header) && isDecodablePair(*header, *header)) {
                // Both sides name the left picture, which was decoded first.
                EXPECT_EQ(pair.selection->lineText(0, 0), overAllowancePairText(*header, *header, true));
                EXPECT_EQ(pair.selection->lineText(0, 1), overAllowancePairText(*header, *header, true));
            } else {
                EXPECT_THAT(pair.selection->lineText(0, 0).value_or(""),
                            MatchesRegex("Image of " + size + " pixels, not decoded .*"));
            }
            EXPECT_EQ(pair.differentRows > 0, other == &changed);
        }
    }
}

// An animated WebP of 20,000 one-pixel frames: its header is read without
// walking the frames, and its first frame is decoded within what its header
// accounts for, the frames' structures included.
TEST(CraftedAnimation, AnAnimationOfManyFramesShowsItsFirstFrame) {
    const fs::path path = kCrafted / "frames.webp";
    EXPECT_EQ(imageFileDimensions(path), (ImageDimensions{1, 1}));
    const std::unique_ptr<ImgFile> image = loadedImage(path);
    ASSERT_NE(image->imageData(), nullptr);
    EXPECT_EQ(image->imageData()->width(), 1);
}

// What loading a picture gave, and what its decode left allocated of its
// allowance once its result was kept or dropped.
struct WatchedLoad {
    std::unique_ptr<ImgFile> image;
    bool decoded = false;
    bool overAllowance = false;
    std::string reason;
    uint64_t leftInUse = 0;
};

class KeepsWhatIsLeft : public DecodeAllowanceWatch {
public:
    void starting(MemoryAllowance&) override {}
    void ended(const MemoryAllowance& allowance) override { inUse = allowance.inUse(); }
    uint64_t inUse = 0;
};

WatchedLoad loadWatched(const fs::path& path) {
    WatchedLoad load;
    KeepsWhatIsLeft watch;
    load.image = std::make_unique<ImgFile>();
    load.image->setDecodeWatch(&watch);
    try {
        load.decoded = load.image->load(path, CompareSettings{}, &silentStatus());
    } catch (const ImageOverAllowance& e) {
        load.overAllowance = true;
        load.reason = e.what();
    } catch (const std::runtime_error& e) {
        load.reason = e.what();
    }
    load.leftInUse = load.decoded ? 0 : watch.inUse;
    return load;
}

// Files that crashed, hung or leaked their decoders: PSD rows whose
// run-length counts and runs do not fit their lines (a negative copy, a
// literal run past its data that never ended); a GIF whose block offsets
// filled its allowance before its string table was made (used unchecked),
// and one whose offsets alone passed it (the decoder's state was lost with
// the exception); and a big-endian TIFF with an IPTC record in words and an
// ICC profile, whose record was swapped past its end. Each is decoded, or
// compared by its bytes saying why, and leaves nothing of its allowance
// allocated.
TEST(CraftedDamaged, AFileThatBrokeItsDecoderIsDecodedOrComparedByItsBytesLeavingNothingAllocated) {
    const struct {
        const char* file;
        // 0 x 0: compared by its bytes, when the decode does not fit.
        ImageDimensions size;
    } cases[] = {
        {"rle-overlong.psd", {4, 4}},  {"rle-counts-only.psd", {4, 4}}, {"rle-long-literal.psd", {4, 4}},
        {"string-table.gif", {0, 0}},  {"many-comments.gif", {0, 0}},   {"profiles.tif", {16, 16}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path path = kCrafted / c.file;
        const std::optional<ImageHeader> header = imageFileHeader(path);
        ASSERT_TRUE(header);
        const WatchedLoad load = loadWatched(path);
        if (c.size.width == 0) {
            EXPECT_TRUE(load.overAllowance) << load.reason;
            EXPECT_EQ(load.reason, overAllowanceText(*header));
        } else {
            ASSERT_TRUE(load.decoded) << load.reason;
            EXPECT_EQ(load.image->imageData()->width(), static_cast<int32_t>(c.size.width));
            EXPECT_EQ(load.image->imageData()->height(), static_cast<int32_t>(c.size.height));
        }
        EXPECT_EQ(load.leftInUse, 0u);
    }
    // The TIFF's IPTC record, which libtiff gives as words swapped into this
    // machine's order, is read in the order it was written.
    {
        const std::unique_ptr<ImgFile> image = loadedImage(kCrafted / "profiles.tif");
        ASSERT_NE(image->imageData(), nullptr);
        FITAG* caption = nullptr;
        ASSERT_TRUE(FreeImage_GetMetadata(FIMD_IPTC, image->imageData()->bitmap(), "Caption-Abstract", &caption));
        EXPECT_STREQ(static_cast<const char*>(FreeImage_GetTagValue(caption)),
                     "A caption of the picture, long enough to count");
    }
    // The TIFF's pair with a copy of itself is equal, and with a copy one
    // byte apart is not.
    const fs::path tiff = kCrafted / "profiles.tif";
    TempFolder folder;
    const fs::path copy = folder.path() / "copy.tif";
    const fs::path changed = folder.path() / "changed.tif";
    fs::copy_file(tiff, copy);
    std::string bytes = testing_support::read_file(tiff);
    bytes.back() = static_cast<char>(bytes.back() ^ 0x01);
    write_file(changed, bytes);
    const AnalysedPair same = analysed(tiff, copy);
    ASSERT_NE(same.selection->item(1).imageData(), nullptr);
    EXPECT_EQ(same.differentRows, 0);
    const AnalysedPair apart = analysed(tiff, changed);
    ASSERT_NE(apart.selection->item(1).imageData(), nullptr);
    EXPECT_GT(apart.differentRows, 0);
}

// A pixel's colour as 0xRRGGBB, through the palette of a palette picture;
// rows counted from the bottom.
uint32_t rgbAt(FIBITMAP* bitmap, unsigned x, unsigned y) {
    RGBQUAD colour{};
    if (FreeImage_GetBPP(bitmap) <= 8) {
        BYTE index = 0;
        FreeImage_GetPixelIndex(bitmap, x, y, &index);
        colour = FreeImage_GetPalette(bitmap)[index];
    } else {
        FreeImage_GetPixelColor(bitmap, x, y, &colour);
    }
    return uint32_t{colour.rgbRed} << 16 | uint32_t{colour.rgbGreen} << 8 | colour.rgbBlue;
}

// A BMP's info header may be any of its versions: OS/2 1.x (12 bytes),
// Windows 1 to 5 (40, 52, 56, 108, 124; the last two what most programs
// write today) and OS/2 2.x (64). Each decodes to the same pixels.
TEST(CraftedBmp, EveryVersionOfTheInfoHeaderDecodesToItsPixels) {
    // BMP_PIXELS of crafted_images.py, top row first.
    const uint32_t pixels[2][4] = {{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}, {0x000000, 0xFFFF00, 0x00FFFF, 0xFF00FF}};
    for (const char* name : {"header12.bmp", "header40.bmp", "header52.bmp", "header56.bmp", "header64.bmp",
                             "header108.bmp", "header124.bmp", "header12-8.bmp", "header124-8.bmp",
                             "header124-32.bmp"}) {
        SCOPED_TRACE(name);
        const fs::path path = kCrafted / name;
        ASSERT_EQ(fileItemKind(path, name), FileItemKind::Image);
        const std::unique_ptr<ImgFile> image = loadedImage(path);
        ASSERT_NE(image->imageData(), nullptr);
        FIBITMAP* bitmap = image->imageData()->bitmap();
        ASSERT_EQ(FreeImage_GetWidth(bitmap), 4u);
        ASSERT_EQ(FreeImage_GetHeight(bitmap), 2u);
        for (unsigned y = 0; y < 2; ++y)
            for (unsigned x = 0; x < 4; ++x)
                EXPECT_EQ(rgbAt(bitmap, x, 1 - y), pixels[y][x]) << "pixel " << x << ", " << y;
    }
}

// A run-length BMP of 6 x 4 pixels over a palette of 16 grey levels, as
// 4 or 8 bits a pixel (RLE4, RLE8), its stream written here.
constexpr int kRleWidth = 6;
constexpr int kRleHeight = 4;

std::string rleBmp(int bits, const std::string& stream) {
    constexpr uint32_t kFileHeader = 14;
    constexpr uint32_t kInfoHeader = 40;
    constexpr uint32_t kColours = 16;
    constexpr uint32_t kRle8 = 1;
    constexpr uint32_t kRle4 = 2;
    const uint32_t pixelsAt = kFileHeader + kInfoHeader + kColours * 4;
    std::string bytes = "BM";
    const auto put = [&bytes](uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes += static_cast<char>(value >> (8 * i) & 0xFF);
    };
    put(pixelsAt + static_cast<uint32_t>(stream.size()), 4);
    put(0, 4);
    put(pixelsAt, 4);
    put(kInfoHeader, 4);
    put(kRleWidth, 4);
    put(kRleHeight, 4);
    put(1, 2);
    put(static_cast<uint32_t>(bits), 2);
    put(bits == 8 ? kRle8 : kRle4, 4);
    put(static_cast<uint32_t>(stream.size()), 4);
    put(2835, 4);
    put(2835, 4);
    put(kColours, 4);
    put(0, 4);
    for (uint32_t i = 0; i < kColours; ++i)
        put(i * 0x111111, 4);
    return bytes + stream;
}

// The stream's codes: a run of one index (both nibbles of its byte in RLE4),
// the three escapes, and a literal run of indices 1, 2, 3, ...
std::string rleRun(int count, int index, int bits) {
    return {static_cast<char>(count), static_cast<char>(bits == 8 ? index : index << 4 | index)};
}
const std::string kEndOfLine("\0\0", 2);
const std::string kEndOfBitmap("\0\1", 2);
std::string rleDelta(int right, int up) {
    return {'\0', '\2', static_cast<char>(right), static_cast<char>(up)};
}
std::string rleLiteral(int count) {
    std::string run{'\0', static_cast<char>(count)};
    for (int i = 1; i <= count; ++i)
        run += static_cast<char>(i);
    if (run.size() % 2 != 0)
        run += '\0';
    return run;
}

struct RleEnding {
    const char* name;
    int bits;
    std::string stream;
    // Each row's indices, the bottom row (the stream's first) first.
    std::array<const char*, kRleHeight> rows;
};

void PrintTo(const RleEnding& c, std::ostream* out) {
    *out << c.name << " RLE" << c.bits;
}

// Rows 0, 1 and 2 of indices 1, 2 and 3, each ended by an end-of-line.
std::string threeRows(int bits) {
    return rleRun(6, 1, bits) + kEndOfLine + rleRun(6, 2, bits) + kEndOfLine + rleRun(6, 3, bits) + kEndOfLine;
}

std::vector<RleEnding> rleEndings() {
    std::vector<RleEnding> cases;
    for (const int bits : {8, 4}) {
        const std::string rows = threeRows(bits);
        cases.push_back({"end-of-bitmap alone", bits, rows + rleRun(6, 4, bits) + kEndOfBitmap,
                         {"111111", "222222", "333333", "444444"}});
        // As ImageMagick and most writers end a stream.
        cases.push_back({"end-of-line, then end-of-bitmap", bits,
                         rows + rleRun(6, 4, bits) + kEndOfLine + kEndOfBitmap,
                         {"111111", "222222", "333333", "444444"}});
        cases.push_back({"a delta into the last row", bits,
                         rleRun(6, 1, bits) + kEndOfLine + rleDelta(2, 2) + rleRun(4, 9, bits) + kEndOfBitmap,
                         {"111111", "000000", "000000", "009999"}});
        cases.push_back({"a delta past the last row", bits, rows + rleDelta(0, 5) + kEndOfBitmap,
                         {"111111", "222222", "333333", "000000"}});
        cases.push_back({"the data running out", bits,
                         rleRun(6, 1, bits) + kEndOfLine + rleRun(6, 2, bits) + kEndOfLine + rleRun(4, 3, bits),
                         {"111111", "222222", "333300", "000000"}});
    }
    // A literal run past the row's end: what passes it is read and dropped.
    cases.push_back({"a literal run past the row's end", 8, rleLiteral(8) + kEndOfLine + rleRun(6, 2, 8) + kEndOfBitmap,
                     {"123456", "222222", "000000", "000000"}});
    return cases;
}

class RunLengthBmp : public testing::TestWithParam<RleEnding> {};

// However its stream ends, a run-length BMP decodes to what the stream gave,
// black where it gave nothing; and a pair of one and its copy is identical.
TEST_P(RunLengthBmp, DecodesWhateverWayItsStreamEnds) {
    const RleEnding& c = GetParam();
    TempFolder folder;
    const fs::path path = folder.path() / "rle.bmp";
    const fs::path copy = folder.path() / "copy.bmp";
    write_file(path, rleBmp(c.bits, c.stream));
    write_file(copy, rleBmp(c.bits, c.stream));
    ASSERT_EQ(fileItemKind(path, "rle.bmp"), FileItemKind::Image);
    ImgFile image;
    ASSERT_TRUE(image.load(path, CompareSettings{}, &silentStatus())) << lastImageMessage();
    ASSERT_NE(image.imageData(), nullptr) << lastImageMessage();
    FIBITMAP* bitmap = image.imageData()->bitmap();
    ASSERT_EQ(FreeImage_GetBPP(bitmap), static_cast<unsigned>(c.bits));
    for (unsigned y = 0; y < kRleHeight; ++y) {
        std::string row;
        for (unsigned x = 0; x < kRleWidth; ++x) {
            BYTE index = 0;
            FreeImage_GetPixelIndex(bitmap, x, y, &index);
            row += "0123456789ABCDEF"[index & 0xF];
        }
        EXPECT_EQ(row, c.rows[y]) << "row " << y;
    }
    const AnalysedPair pair = analysed(path, copy);
    EXPECT_NE(pair.selection->item(0).imageData(), nullptr);
    EXPECT_EQ(pair.differentRows, 0);
}

INSTANTIATE_TEST_SUITE_P(StreamEndings, RunLengthBmp, testing::ValuesIn(rleEndings()));

// A JPEG XR file is decoded only when its container and its codestream
// agree on the pixel format: every format FreeImage writes does (grey, colour
// and colour with alpha, of 8 and 16 bits and of floats, lossless and
// progressive too), and decodes to the type it was written from.
TEST(CraftedJpegXr, EveryPixelFormatFreeImageWritesDecodes) {
    initImageLibrary();
    struct Written {
        FREE_IMAGE_TYPE type;
        unsigned bitsPerPixel;
        int flags;
    };
    const Written written[] = {
        {FIT_BITMAP, 8, 0},          {FIT_BITMAP, 24, 0},         {FIT_BITMAP, 32, 0},
        {FIT_BITMAP, 24, JXR_LOSSLESS}, {FIT_BITMAP, 24, JXR_PROGRESSIVE}, {FIT_UINT16, 16, 0},
        {FIT_RGB16, 48, 0},          {FIT_RGBA16, 64, 0},         {FIT_FLOAT, 32, 0},
        {FIT_RGBF, 96, 0},           {FIT_RGBAF, 128, 0},
    };
    TempFolder folder;
    for (const Written& w : written) {
        SCOPED_TRACE(testing::Message() << "type " << w.type << ", " << w.bitsPerPixel << " bits, flags " << w.flags);
        FIBITMAP* picture = FreeImage_AllocateT(w.type, 40, 24, static_cast<int>(w.bitsPerPixel));
        ASSERT_NE(picture, nullptr);
        for (unsigned y = 0; y < 24; ++y) {
            BYTE* row = FreeImage_GetScanLine(picture, static_cast<int>(y));
            for (unsigned x = 0; x < FreeImage_GetLine(picture); ++x)
                row[x] = static_cast<BYTE>(x * 7 + y * 3);
        }
        if (w.type == FIT_FLOAT || w.type == FIT_RGBF || w.type == FIT_RGBAF) {
            for (unsigned y = 0; y < 24; ++y) {
                auto* row = reinterpret_cast<float*>(FreeImage_GetScanLine(picture, static_cast<int>(y)));
                for (unsigned x = 0; x < FreeImage_GetLine(picture) / sizeof(float); ++x)
                    row[x] = static_cast<float>((x + y) % 17) / 17.0f;
            }
        }
        const fs::path path = folder.path() / "picture.jxr";
        const bool saved = FreeImage_SaveU(FIF_JXR, picture, path.c_str(), w.flags);
        FreeImage_Unload(picture);
        ASSERT_TRUE(saved);
        ASSERT_EQ(fileItemKind(path, "picture.jxr"), FileItemKind::Image);
        ImgFile image;
        ASSERT_TRUE(image.load(path, CompareSettings{}, &silentStatus())) << lastImageMessage();
        ASSERT_NE(image.imageData(), nullptr);
        EXPECT_EQ(FreeImage_GetImageType(image.imageData()->bitmap()), w.type);
        EXPECT_EQ(image.imageData()->width(), 40);
        EXPECT_EQ(image.imageData()->height(), 24);
    }
}

// LibRaw's table of headerless raws, which it told by a file's size alone:
// a text or a binary of one of these sizes is what its bytes say.
constexpr uint32_t kRawTableSizes[] = {
    62464,    124928,   307200,   311696,   460800,   614400,   786432,   787456,   1138688,  1409024,  1447680,
    1540857,  1581060,  1652736,  1920000,  1976352,  2247168,  2465792,  2658304,  2818048,  2842624,  2868726,
    2937856,  2940928,  2969600,  3170304,  3178560,  3217760,  3370752,  3763584,  3840000,  3884928,  4147200,
    4151666,  4159302,  4162462,  4771840,  4775936,  4841984,  4948608,  5067304,  5067316,  5107712,  5298000,
    5364240,  5382640,  5664912,  5865472,  5869568,  5939200,  6054400,  6114240,  6163328,  6166488,  6218368,
    6291456,  6299648,  6553440,  6573120,  6653280,  6721536,  6746112,  7426656,  7438336,  7530816,  7542528,
    7562048,  7684000,  7710960,  7753344,  7816704,  8998912,  9116448,  9219600,  9243240,  9313536,  9631728,
    9830400,  10134608, 10134620, 10186752, 10223360, 10341600, 10383120, 10702848, 10782464, 10788864, 10834368,
    10843712, 10979200, 12241200, 12272756, 12310144, 12489984, 12582980, 12945240, 13248000, 15151104, 15360000,
    15467760, 15499264, 15534576, 15636240, 15967488, 15980544, 16098048, 16157136, 16215552, 16224256, 16424960,
    17326080, 17522688, 18000000, 18016000, 18653760, 18702336, 18763488, 19131120, 19906560, 19976192, 20137344,
    20389888, 20487168, 20500480, 21233664, 21936096, 23887872, 24000000, 24192768, 24724224, 26023936, 26257920,
    26357760, 28829184, 30858240, 31850496, 32257024, 33292868, 41312256, 42923008, 44390468,
};

// A file of that size that starts with `start`; past it the file reads as
// zeros. A file's kind is told by its first 64 KiB, its signature and its
// size, so a text start longer than that makes a text file.
void writeSized(const fs::path& path, const std::string& start, uint32_t size) {
    write_file(path, start.substr(0, size));
    const FileHandle file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file);
    LARGE_INTEGER end{};
    end.QuadPart = size;
    ASSERT_TRUE(SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(file.get()));
}

TEST(CraftedRawSize, ATextOrABinaryOfAHeaderlessRawsSizeIsWhatItsBytesSay) {
    std::string text;
    while (text.size() <= 70000)
        text += "the changed line of a plain text file, as a clumsy user might compare it\r\n";
    std::string binary;
    for (int i = 0; binary.size() <= 70000; ++i)
        binary += static_cast<char>((i * 131 + (i >> 8)) & 0xFF);
    TempFolder folder;
    for (const uint32_t size : kRawTableSizes) {
        SCOPED_TRACE(size);
        const fs::path textFile = folder.path() / "notes.txt";
        const fs::path binaryFile = folder.path() / "data.bin";
        writeSized(textFile, text, size);
        writeSized(binaryFile, binary, size);
        EXPECT_EQ(fileItemKind(textFile, "notes.txt"), FileItemKind::Text);
        EXPECT_EQ(fileItemKind(binaryFile, "data.bin"), FileItemKind::Binary);
    }
    // Whole, of 640 x 480 x 1 bytes, two sides a word apart: the changed
    // line is found.
    const fs::path left = folder.path() / "left.txt";
    const fs::path right = folder.path() / "right.txt";
    std::string whole;
    while (whole.size() < 307200)
        whole += "the quick brown fox jumps over the lazy dog to compare\n";
    whole.resize(307200);
    write_file(left, whole);
    whole.replace(whole.size() / 2 - whole.size() / 2 % 55, 9, "the slow ");
    write_file(right, whole);
    const AnalysedPair pair = analysed(left, right);
    EXPECT_EQ(pair.selection->item(0).imageData(), nullptr);
    EXPECT_EQ(pair.selection->item(0).rowCount(), std::count(whole.begin(), whole.end(), '\n') + 1);
    EXPECT_GT(pair.differentRows, 0);
    // A real raw, by its signature, is still a picture.
    EXPECT_EQ(fileItemKind(kCrafted / "bayer.dng", "bayer.dng"), FileItemKind::Image);
    EXPECT_NE(loadedImage(kCrafted / "bayer.dng")->imageData(), nullptr);
}

// Every file no earlier codec claims, and every TIFF, goes through LibRaw's
// identification: 8,000 nested RIFF lists and 120,000 nested QuickTime atoms
// overflowed the stack; a chain of 40 Leaf packets was walked again at every
// level, for minutes, and a packet that leads back to itself for ever; an
// EXIF directory of 65,535 entries that all name one directory of as many
// made billions of reads. Each is what its bytes say, a binary file, and a
// pair of one and a copy with a byte appended differs.
TEST(CraftedRaw, LibRawsIdentificationEndsOnNestedLoopingOrFannedOutFiles) {
    for (const char* name : {"nested.avi", "nested.mov", "leaf-chain.mos", "leaf-loop.mos"}) {
        SCOPED_TRACE(name);
        const fs::path path = kCrafted / name;
        EXPECT_EQ(fileItemKind(path, name), FileItemKind::Binary);
        TempFolder folder;
        const fs::path longer = folder.path() / name;
        write_file(longer, testing_support::read_file(path) + "x");
        const AnalysedPair pair = analysed(path, longer);
        EXPECT_NE(dynamic_cast<BinFile*>(pair.selection->item(0).baseItem()), nullptr);
        EXPECT_NE(dynamic_cast<BinFile*>(pair.selection->item(1).baseItem()), nullptr);
        EXPECT_GT(pair.differentRows, 0);
    }
    EXPECT_EQ(fileItemKind(kCrafted / "exif-fan-out.tif", "exif-fan-out.tif"), FileItemKind::Binary);
}

// A camera raw cut short inside its pixels: LibRaw's own "Unexpected end of
// file" never reaches the console.
TEST(CraftedRaw, ARawCutShortWritesNothingToTheConsole) {
    TempFolder folder;
    const fs::path captured = folder.path() / "stderr.txt";
    fflush(stderr);
    const int saved = _dup(2);
    FILE* capture = _wfopen(captured.c_str(), L"wb");
    ASSERT_NE(capture, nullptr);
    _dup2(_fileno(capture), 2);
    for (const char* name : {"cut.dng", "bayer.dng"}) {
        ImgFile image;
        try {
            image.load(kCrafted / name, CompareSettings{}, &silentStatus());
        } catch (const std::exception&) {
        }
    }
    fflush(stderr);
    _dup2(saved, 2);
    _close(saved);
    fclose(capture);
    EXPECT_EQ(testing_support::read_file(captured), "");
}

}  // namespace
