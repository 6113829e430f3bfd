// Small image files made to cost the decoder far more than their bytes
// (crafted_images.py): a thumbnail or second picture claiming a huge size,
// deep pixels, a pair that fits alone but not together, files cut short.
// Each is told, decoded or compared by its bytes within the bound, and the
// decoder makes no bitmap beyond what it is allowed.
#include <windows.h>

#include <FreeImage.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "compare/diff_table.h"
#include "compare/item_selection.h"
#include "item/bin_file.h"
#include "item/image_decode_cost.h"
#include "item/image_dimensions_print.h"
#include "item/image_library.h"
#include "item/img_file.h"
#include "item/item.h"
#include "item/item_factory.h"
#include "item/pixel_allowance.h"
#include "support/temp_folder.h"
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
// side by side are past the bound, so the pair is compared by its bytes and
// says so on both sides, however alike the pictures.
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
        "Image of 16384 x 20000 pixels, not decoded (decoding it and the other picture takes 2500 MB, more than "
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
        } catch (const std::runtime_error& e) {
            EXPECT_THAT(e.what(), testing::StartsWith("cannot read image '" + name + "': "));
        }
    }
    EXPECT_GT(files, 20u);
}

// While an allowance lasts, the decoder makes bitmaps up to it in all and
// no more; after it, the thread's earlier allowance holds again.
TEST(PixelAllowance, BitmapsAreMadeUpToTheAllowanceInAllAndNoFurther) {
    initImageLibrary();
    const auto allocate = [] { return FreeImage_Allocate(100, 100, 32); };
    {
        const PixelAllowance allowance(100 * 1024);
        FIBITMAP* first = allocate();
        FIBITMAP* second = allocate();
        EXPECT_NE(first, nullptr);
        EXPECT_NE(second, nullptr);
        // Unloading gives nothing back: the allowance is for what a load makes.
        FreeImage_Unload(first);
        EXPECT_EQ(allocate(), nullptr);
        FreeImage_Unload(second);
        {
            const PixelAllowance none(0);
            EXPECT_EQ(FreeImage_Allocate(1, 1, 8), nullptr);
        }
        EXPECT_EQ(allocate(), nullptr);
    }
    FIBITMAP* unbounded = allocate();
    EXPECT_NE(unbounded, nullptr);
    FreeImage_Unload(unbounded);
}

}  // namespace
