// A picture's decode is bounded where memory is taken: everything its
// decoder and libraries allocate comes out of an allowance of what its header
// accounts for. Each format, as ImageMagick (FreeImage for JPEG XR) writes it,
// and camera raws (Bayer, linear, and of pixels twice as tall as wide, which
// take the most a pixel) are decoded within exactly that count, and what its
// decoding takes beyond a tiny picture's grows no faster than the count;
// nothing is allocated outside the allowance on any thread meanwhile; and an
// allowance short of what the decoder needs, at any point, ends the decode
// with no picture, nothing left allocated and nothing crashed. So does each
// allocation of the decode refused in turn, as SQLite tests its own.
#include <windows.h>

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <ImfCompression.h>
#include <tiffio.h>

#include <cstdint>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "item/image_decode_cost.h"
#include "item/image_library.h"
#include "item/image_reader.h"
#include "item/image_source.h"
#include "item/img_file.h"
#include "item/libtiff_writer.h"
#include "item/openexr_writer.h"
#include "settings/compare_settings.h"
#include "support/temp_folder.h"
#include "util/kernel_handle.h"
#include "util/memory_allowance.h"
#include "util/status_io.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempFolder;
using testing_support::write_file;

const fs::path kDecodeFixtures = fs::path(CORVANTA_IMAGE_FIXTURES) / "crafted";

// What a decoder may keep for each row or column of the picture beside what
// its count grows by: the count's fixed 4 MiB over the 32,768 rows and
// columns of the largest picture.
constexpr uint64_t kLineBufferBytes = kDecoderFixedBytes / (2 * 16384);

// What one decode under an allowance gave.
struct Decode {
    bool pictureMade = false;
    bool metAllowance = false;
    // Charged blocks still allocated once the picture is freed again.
    uint64_t leftAllocated = 0;
    uint64_t peak = 0;
    uint64_t taken = 0;
    // Every allocation on any thread while the allowance was current.
    uint64_t allocatedMeanwhile = 0;
};

// Decodes the file as the program does, under an allowance of `bytes`.
Decode decodeWithin(const fs::path& path, uint64_t bytes) {
    const FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_TRUE(file);
    ImageReader reader(file.get());
    FreeImageIO io = ImageReader::io();
    const FREE_IMAGE_FORMAT format = FreeImage_GetFileTypeFromHandle(&io, &reader, 0);
    EXPECT_NE(format, FIF_UNKNOWN);
    reader.seek(0, SEEK_SET);
    MemoryAllowance allowance(bytes);
    Decode decode;
    FIBITMAP* bitmap = nullptr;
    {
        const uint64_t before = bytesAllocatedWhileAllowancesAreCurrent();
        const MemoryAllowanceScope scope(allowance);
        try {
            bitmap = FreeImage_LoadFromHandle(format, &io, &reader, 0);
        } catch (const std::bad_alloc&) {
            bitmap = nullptr;
        }
        decode.allocatedMeanwhile = bytesAllocatedWhileAllowancesAreCurrent() - before;
    }
    decode.pictureMade = bitmap != nullptr;
    decode.metAllowance = allowance.refused();
    FreeImage_Unload(bitmap);
    decode.leftAllocated = allowance.inUse();
    decode.peak = allowance.peak();
    decode.taken = allowance.taken();
    return decode;
}

ImageHeader headerOf(const fs::path& path) {
    const std::optional<ImageHeader> header = imageFileHeader(path);
    EXPECT_TRUE(header) << path;
    return header.value_or(ImageHeader{});
}

// Decodes the file as the program decodes it, under an allowance of exactly
// what its header counts: a picture made within it took no more, and the
// allowance's peak is the decode's own. A decode that met it is made again
// uncounted, to say what it took.
Decode decodeWithinItsCount(const fs::path& path, const ImageHeader& header) {
    EXPECT_TRUE(isDecodable(header)) << path << ": the program would not decode it";
    const Decode decode = decodeWithin(path, header.decoderBytes);
    EXPECT_FALSE(decode.metAllowance) << path << " took " << decodeWithin(path, MemoryAllowance::kUncounted).peak
                                      << " bytes beside a bitmap of " << header.keptBytes << ", counted "
                                      << header.decoderBytes;
    return decode;
}

// A format at two sizes: the tiny picture shows what its decoder takes
// whatever the size; the large one what grows with the picture.
struct FormatCase {
    const char* file;
};

// JPEG XR, which ImageMagick does not write: FreeImage's own encoder makes
// it, at 16 x 16 and 1024 x 1024.
const fs::path& jpegXrFolder() {
    static const TempFolder folder;
    static const bool made = [] {
        initImageLibrary();
        for (const auto& [name, side] : {std::pair{"small", 16}, std::pair{"large", 1024}}) {
            FIBITMAP* picture = FreeImage_Allocate(side, side, 24);
            for (int y = 0; y < side; ++y) {
                BYTE* row = FreeImage_GetScanLine(picture, y);
                for (int x = 0; x < 3 * side; ++x)
                    row[x] = static_cast<BYTE>(x * 7 + y * 3);
            }
            fs::create_directories(folder.path() / name);
            const std::wstring path = (folder.path() / name / "jxr").wstring();
            EXPECT_TRUE(FreeImage_SaveU(FIF_JXR, picture, path.c_str(), 0));
            FreeImage_Unload(picture);
        }
        return true;
    }();
    (void)made;
    return folder.path();
}

fs::path fixture(const char* size, const char* file) {
    const std::string name = file;
    return (name == "jxr" ? jpegXrFolder() : kDecodeFixtures) / size / file;
}

void PrintTo(const FormatCase& c, std::ostream* out) {
    *out << c.file;
}

const FormatCase kFormats[] = {
    {"bmp"},       {"gif"},
    {"jpg"},       {"progressive.jpg"},
    {"png"},       {"png16"},
    {"pcx"},       {"ppm"},
    {"pgm"},       {"pbm"},
    {"tga"},       {"rle.tga"},
    {"tif"},       {"zip.tif"},
    {"tiled.tif"}, {"psd"},
    {"hdr"},       {"pfm"},
    {"dds"},       {"dxt.dds"},
    {"sgi"},       {"exr"},
    {"jp2"},       {"j2k"},
    {"webp"},      {"lossless.webp"},
    {"ico"},       {"xpm"},
    {"bayer.dng"}, {"linear.dng"}, {"stretched.dng"},
    {"jxr"},
};

class FormatDecode : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatDecode, TakesNoMoreThanItsHeaderCountsAndAShorterAllowanceEndsItCleanly) {
    initImageLibrary();
    const fs::path small = fixture("small", GetParam().file);
    const fs::path large = fixture("large", GetParam().file);

    // Within exactly what the header counts, at both sizes, counted all the
    // way, on every thread.
    const ImageHeader smallHeader = headerOf(small);
    const ImageHeader largeHeader = headerOf(large);
    const Decode smallDecode = decodeWithinItsCount(small, smallHeader);
    const Decode largeDecode = decodeWithinItsCount(large, largeHeader);
    ASSERT_TRUE(smallDecode.pictureMade) << lastImageMessage();
    ASSERT_TRUE(largeDecode.pictureMade) << lastImageMessage();
    EXPECT_EQ(largeDecode.allocatedMeanwhile, largeDecode.taken) << "allocated outside the allowance";
    EXPECT_EQ(largeDecode.leftAllocated, 0u);
    // What grows with the picture is counted: the large picture takes no
    // more beyond the tiny one than its count does, but for the buffers of a
    // row or a column, which the count's fixed part holds for the largest
    // picture.
    const uint64_t lines = uint64_t{largeHeader.dimensions.width} + largeHeader.dimensions.height;
    EXPECT_LE(largeDecode.peak - smallDecode.peak,
              largeHeader.decoderBytes - smallHeader.decoderBytes + lines * kLineBufferBytes)
        << "peak " << largeDecode.peak << " against " << smallDecode.peak;

    // Short of the peak at any point, the decode ends with no picture and
    // leaves nothing allocated.
    for (const uint64_t share : {0, 1, 2, 3, 4, 5, 6, 7}) {
        const uint64_t bytes = smallDecode.peak * share / 8;
        SCOPED_TRACE(bytes);
        const Decode shortOf = decodeWithin(small, bytes);
        EXPECT_EQ(shortOf.leftAllocated, 0u);
    }
    const Decode justShort = decodeWithin(large, largeDecode.peak - 1);
    EXPECT_TRUE(justShort.metAllowance);
    EXPECT_EQ(justShort.leftAllocated, 0u);
}

// Refuses the allocation of one number in a decode, and keeps what the
// decode left allocated once its result was kept or dropped.
class RefusesOneAllocation : public DecodeAllowanceWatch {
public:
    explicit RefusesOneAllocation(uint64_t number) : number_(number) {}
    void starting(MemoryAllowance& allowance) override { allowance.refuseAllocationNumber(number_); }
    void ended(const MemoryAllowance& allowance) override {
        refused = allowance.refused();
        leftInUse = allowance.inUse();
    }

    bool refused = false;
    uint64_t leftInUse = 0;

private:
    uint64_t number_;
};

// More allocations than any decoder of a tiny picture makes: a loop that
// gets this far refuses nothing, and is stopped.
constexpr uint64_t kMostDecodeAllocations = 100000;

// The 1st, then the 2nd, ... allocation of the program's decode of the
// picture refused, until one decode passes with nothing refused: each ends,
// without a crash, as a picture compared by its bytes saying why, and leaves
// nothing of its allowance allocated.
void refuseEachAllocationInTurn(const fs::path& picture) {
    initImageLibrary();
    const std::string reason = overAllowanceText(headerOf(picture));
    for (uint64_t number = 1; number < kMostDecodeAllocations; ++number) {
        SCOPED_TRACE(number);
        RefusesOneAllocation watch(number);
        ImgFile image;
        image.setDecodeWatch(&watch);
        try {
            EXPECT_TRUE(image.load(picture, CompareSettings{}, &NullStatusIO::instance()));
            EXPECT_FALSE(watch.refused) << "decoded with an allocation refused";
            return;
        } catch (const ImageOverAllowance& e) {
            EXPECT_TRUE(watch.refused);
            EXPECT_EQ(e.what(), reason);
            EXPECT_EQ(watch.leftInUse, 0u) << "left allocated";
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        if (testing::Test::HasFailure())
            return;
    }
    ADD_FAILURE() << "every allocation up to " << kMostDecodeAllocations << " was refused";
}

TEST_P(FormatDecode, EachAllocationRefusedInTurnEndsTheDecodeComparedByItsBytesWithNothingLeft) {
    refuseEachAllocationInTurn(fixture("small", GetParam().file));
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, FormatDecode, testing::ValuesIn(kFormats));

// The same through the readers of what a picture carries beside its pixels:
// Exif and a thumbnail in a JPEG, an IPTC record and an ICC profile in a
// TIFF, resources in a PSD, run-length rows, a palette behind the newest BMP
// header.
TEST(MetadataDecode, EachAllocationRefusedInTurnEndsTheDecodeComparedByItsBytesWithNothingLeft) {
    for (const char* name : {"small-thumb-exif.jpg", "profiles.tif", "small-thumb-resource.psd",
                             "rle-long-literal.psd", "header124-8.bmp"}) {
        SCOPED_TRACE(name);
        refuseEachAllocationInTurn(kDecodeFixtures / name);
        if (HasFailure())
            return;
    }
}

// A photograph stored as one compressed strip: libtiff reads the strip whole
// into a buffer of its own, beside the decoded strip and the bitmap. Noise,
// which compresses to more than it was, in LZW at 8 bits and in Deflate at
// 16 bits a channel, is decoded within what its header counts.
TEST(OneStripDecode, APictureInOneCompressedStripIsDecodedWithinWhatItsHeaderCounts) {
    initImageLibrary();
    for (const char* name : {"strip-lzw.tif", "strip-zip16.tif"}) {
        SCOPED_TRACE(name);
        const fs::path path = kDecodeFixtures / name;
        const Decode counted = decodeWithinItsCount(path, headerOf(path));
        EXPECT_TRUE(counted.pictureMade) << lastImageMessage();
    }
}

// OpenEXR pictures as OpenEXR writes them. A tiled one is read through the
// scan-line interface, which decodes a row of tiles at a time into a cache
// of the picture's width for each channel read: at 256 x 256 tiles, one
// more than 1,400 pixels wide took more than its header counted. Every tile
// size, width, compression, level mode and set of channels is decoded
// within what its header counts; so is a luminance-chroma picture, read
// through OpenEXR's colour interface and its line buffers.
struct ExrCase {
    const char* name;
    OpenExrLayout layout;
};

void PrintTo(const ExrCase& c, std::ostream* out) {
    *out << c.name;
}

constexpr uint32_t kShortExr = 600;

// Tiles of each size, and widths on both sides of where a row of tiles
// outgrows the count's fixed part.
const ExrCase kExrTileSizes[] = {
    {"4000x3000 in 256x256 tiles", {4000, 3000, 256, 256, Imf::ZIP_COMPRESSION}},
    {"1500 wide in 16x16 tiles", {1500, kShortExr, 16, 16, Imf::ZIP_COMPRESSION}},
    {"8000 wide in 16x16 tiles", {8000, kShortExr, 16, 16, Imf::ZIP_COMPRESSION}},
    {"1500 wide in 64x64 tiles", {1500, kShortExr, 64, 64, Imf::ZIP_COMPRESSION}},
    {"4000 wide in 64x64 tiles", {4000, kShortExr, 64, 64, Imf::ZIP_COMPRESSION}},
    {"8000 wide in 64x64 tiles", {8000, kShortExr, 64, 64, Imf::ZIP_COMPRESSION}},
    {"1000 wide in 256x256 tiles", {1000, kShortExr, 256, 256, Imf::ZIP_COMPRESSION}},
    {"1500 wide in 256x256 tiles", {1500, kShortExr, 256, 256, Imf::ZIP_COMPRESSION}},
    {"8000 wide in 256x256 tiles", {8000, kShortExr, 256, 256, Imf::ZIP_COMPRESSION}},
    {"16384 wide in 256x256 tiles", {16384, kShortExr, 256, 256, Imf::ZIP_COMPRESSION}},
    {"8000 wide in 512x128 tiles", {8000, kShortExr, 512, 128, Imf::ZIP_COMPRESSION}},
    {"8000 wide in 128x512 tiles", {8000, kShortExr, 128, 512, Imf::ZIP_COMPRESSION}},
};

// Tiles in each compression, of each set of channels and mipmapped; DWA's
// and PIZ's in other tile sizes.
const ExrCase kExrTileKinds[] = {
    {"4000 wide, tiles uncompressed", {4000, kShortExr, 256, 256, Imf::NO_COMPRESSION}},
    {"4000 wide, tiles in RLE", {4000, kShortExr, 256, 256, Imf::RLE_COMPRESSION}},
    {"4000 wide, tiles in ZIPS", {4000, kShortExr, 256, 256, Imf::ZIPS_COMPRESSION}},
    {"4000 wide, tiles in PIZ", {4000, kShortExr, 256, 256, Imf::PIZ_COMPRESSION}},
    {"4000 wide, tiles in PXR24", {4000, kShortExr, 256, 256, Imf::PXR24_COMPRESSION}},
    {"4000 wide, tiles in B44", {4000, kShortExr, 256, 256, Imf::B44_COMPRESSION}},
    {"4000 wide, tiles in B44A", {4000, kShortExr, 256, 256, Imf::B44A_COMPRESSION}},
    {"4000 wide, tiles in DWAA", {4000, kShortExr, 256, 256, Imf::DWAA_COMPRESSION}},
    {"4000 wide, tiles in DWAB", {4000, kShortExr, 256, 256, Imf::DWAB_COMPRESSION}},
    {"4000 wide, RGBA tiles", {4000, kShortExr, 256, 256, Imf::ZIP_COMPRESSION, "RGBA"}},
    {"4000 wide, grey tiles", {4000, kShortExr, 256, 256, Imf::ZIP_COMPRESSION, "Y"}},
    {"4000 wide, float tiles", {4000, kShortExr, 256, 256, Imf::ZIP_COMPRESSION, "RGBF"}},
    {"4000 wide, mipmapped tiles", {4000, kShortExr, 256, 256, Imf::ZIP_COMPRESSION, "RGB", true}},
    {"4000 wide, 512x512 tiles in DWAA", {4000, kShortExr, 512, 512, Imf::DWAA_COMPRESSION}},
    {"4000 wide, 64x64 tiles in DWAA", {4000, kShortExr, 64, 64, Imf::DWAA_COMPRESSION}},
    {"8000 wide, 256x256 tiles in DWAB", {8000, kShortExr, 256, 256, Imf::DWAB_COMPRESSION}},
    {"4000 wide, 512x512 tiles in PIZ", {4000, kShortExr, 512, 512, Imf::PIZ_COMPRESSION}},
};

// Scan lines in each compression, and luminance and chroma.
const ExrCase kExrScanLines[] = {
    {"16384 wide scan lines uncompressed", {16384, kShortExr, 0, 0, Imf::NO_COMPRESSION}},
    {"16384 wide scan lines in RLE", {16384, kShortExr, 0, 0, Imf::RLE_COMPRESSION}},
    {"16384 wide scan lines in ZIPS", {16384, kShortExr, 0, 0, Imf::ZIPS_COMPRESSION}},
    {"16384 wide scan lines in ZIP", {16384, kShortExr, 0, 0, Imf::ZIP_COMPRESSION}},
    {"16384 wide scan lines in PIZ", {16384, kShortExr, 0, 0, Imf::PIZ_COMPRESSION}},
    {"16384 wide scan lines in PXR24", {16384, kShortExr, 0, 0, Imf::PXR24_COMPRESSION}},
    {"16384 wide scan lines in B44", {16384, kShortExr, 0, 0, Imf::B44_COMPRESSION}},
    {"16384 wide scan lines in B44A", {16384, kShortExr, 0, 0, Imf::B44A_COMPRESSION}},
    {"16384 wide scan lines in DWAA", {16384, kShortExr, 0, 0, Imf::DWAA_COMPRESSION}},
    {"16384 wide scan lines in DWAB", {16384, kShortExr, 0, 0, Imf::DWAB_COMPRESSION}},
    {"16384 wide scan lines of floats in DWAB", {16384, kShortExr, 0, 0, Imf::DWAB_COMPRESSION, "RGBF"}},
    {"16384 wide, luminance and chroma", {16384, 100, 0, 0, Imf::ZIP_COMPRESSION, "YC"}},
    {"16384 wide, luminance and chroma in PIZ", {16384, 100, 0, 0, Imf::PIZ_COMPRESSION, "YC"}},
};

class ExrDecode : public testing::TestWithParam<ExrCase> {};

TEST_P(ExrDecode, TakesNoMoreThanItsHeaderCounts) {
    initImageLibrary();
    TempFolder folder;
    const fs::path path = folder.path() / "picture.exr";
    write_file(path, openExrBytes(GetParam().layout));
    const Decode counted = decodeWithinItsCount(path, headerOf(path));
    ASSERT_TRUE(counted.pictureMade) << lastImageMessage();
    EXPECT_EQ(counted.leftAllocated, 0u);
}

// Each table its own instantiation, a ctest test of its own, so that the
// three run side by side.
INSTANTIATE_TEST_SUITE_P(OpenExrTileSizes, ExrDecode, testing::ValuesIn(kExrTileSizes));
INSTANTIATE_TEST_SUITE_P(OpenExrTileKinds, ExrDecode, testing::ValuesIn(kExrTileKinds));
INSTANTIATE_TEST_SUITE_P(OpenExrScanLines, ExrDecode, testing::ValuesIn(kExrScanLines));

// Small tiled pictures of every compression, each allocation of their
// decode refused in turn: DWA's aligned coefficient blocks, refused, were
// written through as if made, and ended the program.
TEST(ExrRefusedDecode, EachAllocationRefusedInTurnEndsTheDecodeComparedByItsBytesWithNothingLeft) {
    TempFolder folder;
    for (int compression = Imf::NO_COMPRESSION; compression < Imf::NUM_COMPRESSION_METHODS; ++compression) {
        SCOPED_TRACE(compression);
        const fs::path path = folder.path() / ("tiles" + std::to_string(compression) + ".exr");
        write_file(path, openExrBytes({40, 24, 16, 16, compression}));
        refuseEachAllocationInTurn(path);
        if (HasFailure())
            return;
    }
}

// A TIFF of each compression the program's libtiff has, as libtiff writes
// it (or its strips stored as they are, for those it only decodes): the
// buffers each decoder keeps beside the strip, LZMA's dictionary, ZSTD's
// window, WebP's picture, PixarLog's and LogLuv's whole strips among them,
// are counted. At 128 x 128 each decodes within its count, and at 1024 x
// 1024 in one strip it takes no more beyond the small one than its count
// does, but for a line's buffers.
struct TiffCase {
    const char* name;
    LibTiffLayout layout;
};

void PrintTo(const TiffCase& c, std::ostream* out) {
    *out << c.name;
}

const TiffCase kTiffCompressions[] = {
    {"uncompressed", {.compression = COMPRESSION_NONE}},
    {"LZW", {.compression = COMPRESSION_LZW}},
    {"PackBits", {.compression = COMPRESSION_PACKBITS}},
    {"Deflate", {.compression = COMPRESSION_ADOBE_DEFLATE}},
    {"old Deflate", {.compression = COMPRESSION_DEFLATE}},
    {"LZMA", {.compression = COMPRESSION_LZMA}},
    {"ZSTD", {.compression = COMPRESSION_ZSTD}},
    {"WebP", {.compression = COMPRESSION_WEBP}},
    {"lossless WebP", {.compression = COMPRESSION_WEBP, .variant = true}},
    {"JPEG", {.compression = COMPRESSION_JPEG}},
    {"JPEG of YCbCr", {.compression = COMPRESSION_JPEG, .variant = true}},
    {"progressive JPEG", {.compression = COMPRESSION_JPEG, .progressive = true}},
    {"old-style JPEG", {.compression = COMPRESSION_OJPEG}},
    {"CCITT RLE", {.compression = COMPRESSION_CCITTRLE}},
    {"CCITT RLE/W", {.compression = COMPRESSION_CCITTRLEW}},
    {"CCITT Group 3", {.compression = COMPRESSION_CCITTFAX3}},
    {"CCITT Group 4", {.compression = COMPRESSION_CCITTFAX4}},
    {"PixarLog", {.compression = COMPRESSION_PIXARLOG}},
    {"SGI LogLuv", {.compression = COMPRESSION_SGILOG}},
    {"SGI LogLuv 24", {.compression = COMPRESSION_SGILOG24}},
    {"NeXT", {.compression = COMPRESSION_NEXT}},
    {"ThunderScan", {.compression = COMPRESSION_THUNDERSCAN}},
    {"LZMA in 64 x 64 tiles", {.compression = COMPRESSION_LZMA, .tiled = true}},
    {"ZSTD in 64 x 64 tiles", {.compression = COMPRESSION_ZSTD, .tiled = true}},
    {"WebP in 64 x 64 tiles", {.compression = COMPRESSION_WEBP, .tiled = true}},
    // Its decoder's strip is as wide as the picture, whatever the tiles.
    {"PixarLog in 64 x 64 tiles", {.compression = COMPRESSION_PIXARLOG, .tiled = true}},
};

class TiffCompressionDecode : public testing::TestWithParam<TiffCase> {};

TEST_P(TiffCompressionDecode, TakesNoMoreThanItsHeaderCounts) {
    initImageLibrary();
    TempFolder folder;
    LibTiffLayout largeLayout = GetParam().layout;
    largeLayout.width = largeLayout.height = 1024;
    const fs::path small = folder.path() / "small.tif";
    const fs::path large = folder.path() / "large.tif";
    const std::string smallBytes = libTiffBytes(GetParam().layout);
    const std::string largeBytes = libTiffBytes(largeLayout);
    ASSERT_FALSE(smallBytes.empty());
    ASSERT_FALSE(largeBytes.empty());
    write_file(small, smallBytes);
    write_file(large, largeBytes);
    Decode decodes[2];
    ImageHeader headers[2];
    for (const int i : {0, 1}) {
        const fs::path& path = i == 0 ? small : large;
        SCOPED_TRACE(path.filename().string());
        headers[i] = headerOf(path);
        decodes[i] = decodeWithinItsCount(path, headers[i]);
        ASSERT_TRUE(decodes[i].pictureMade) << lastImageMessage();
        EXPECT_EQ(decodes[i].leftAllocated, 0u);
    }
    const uint64_t lines = uint64_t{largeLayout.width} + largeLayout.height;
    EXPECT_LE(decodes[1].peak - decodes[0].peak,
              headers[1].decoderBytes - headers[0].decoderBytes + lines * kLineBufferBytes)
        << "peak " << decodes[1].peak << " against " << decodes[0].peak;
}

INSTANTIATE_TEST_SUITE_P(EveryCompression, TiffCompressionDecode, testing::ValuesIn(kTiffCompressions));

// Each, at 32 x 32, with each allocation of its decode refused in turn:
// JPEG tables whose copy was refused were read through null, PixarLog
// decoded through companding tables never made, and the YCbCr conversion
// read a default never made.
TEST(TiffRefusedDecode, EachAllocationRefusedInTurnEndsTheDecodeComparedByItsBytesWithNothingLeft) {
    TempFolder folder;
    for (const TiffCase& c : kTiffCompressions) {
        SCOPED_TRACE(c.name);
        LibTiffLayout layout = c.layout;
        layout.width = layout.height = layout.tileSide = 32;
        const fs::path path = folder.path() / "picture.tif";
        write_file(path, libTiffBytes(layout));
        refuseEachAllocationInTurn(path);
        if (HasFailure())
            return;
    }
}

}  // namespace
