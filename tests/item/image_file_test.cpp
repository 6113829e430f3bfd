// Image files made by ImageMagick at test time (make_image_fixtures.sh):
// recognised by content alone, described by one summary row, compared by
// their bytes, and refused with the decoder's reason when damaged. Text files
// that start like an image signature stay text.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "compare/diff_table.h"
#include "compare/item_selection.h"
#include "item/bin_file.h"
#include "item/file_info_record.h"
#include "item/image_library.h"
#include "item/image_source.h"
#include "item/img_file.h"
#include "item/item.h"
#include "item/item_factory.h"
#include "item/oversized_headers.h"
#include "support/child_process.h"
#include "support/known_locale.h"
#include "support/log_lines.h"
#include "support/short_lived_threads.h"
#include "support/temp_folder.h"
#include "util/memory_allowance.h"
#include "util/status_io.h"
#include "util/str.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::MatchesRegex;
using testing::StartsWith;
using testing_support::ChildProcess;
using testing_support::KnownLocale;
using testing_support::LogLines;
using testing_support::read_file;
using testing_support::runShortLivedThreads;
using testing_support::TempFolder;
using testing_support::write_file;

const fs::path kFixtures = CORVANTA_IMAGE_FIXTURES;

StatusIO& quiet() {
    return NullStatusIO::instance();
}

struct ImageCase {
    const char* file;
    int32_t bitsPerPixel;
    const char* format;
};

void PrintTo(const ImageCase& c, std::ostream* out) {
    *out << c.file;
}

const ImageCase kImages[] = {
    {"rgba.png", 32, "PNG"},
    {"colour.jpg", 24, "JPEG"},
    {"rgb16.tif", 48, "TIFF"},
    {"colour.webp", 24, "WebP"},
    {"colour.exr", 96, "EXR"},
    {"grey16.png", 16, "PNG"},
    {"grey16.tif", 16, "TIFF"},
    {"greyfloat.tif", 32, "TIFF"},
    // Headers read by the program itself, and the JPEG 2000 codecs'.
    {"colour.gif", 1, "GIF"},
    {"colour.dds", 24, "DDS"},
    {"colour.sgi", 24, "SGI"},
    {"colour.jp2", 24, "JP2"},
    {"colour.j2k", 24, "J2K"},
};

class ImageFixture : public testing::TestWithParam<ImageCase> {};

TEST_P(ImageFixture, IsAnImageUnderAnyNameAndLoadsIntoOneSummaryRowOfAThousand) {
    const KnownLocale locale;
    const ImageCase& c = GetParam();
    TempFolder folder;
    // The name says text, or nothing: only the content counts.
    for (const char* name : {"picture.txt", "noextension"}) {
        const fs::path path = folder.path() / name;
        fs::copy_file(kFixtures / c.file, path, fs::copy_options::overwrite_existing);
        EXPECT_TRUE(isImageFile(path)) << name;
        EXPECT_EQ(fileItemKind(path, name), FileItemKind::Image) << name;
        std::unique_ptr<DiffFile> item = createFileItem(path, name);
        ASSERT_NE(dynamic_cast<ImgFile*>(item.get()), nullptr);
        ASSERT_TRUE(item->load(path, CompareSettings{}, &quiet()));

        const std::optional<ImageInfo> info = item->imageInfo();
        ASSERT_TRUE(info);
        EXPECT_EQ(info->width, 64);
        EXPECT_EQ(info->height, 40);
        EXPECT_EQ(info->bitsPerPixel, c.bitsPerPixel);
        EXPECT_EQ(info->format, c.format);

        EXPECT_EQ(item->lineCount(), ImgFile::kRowCount);
        const FileInfoRecord* record = item->encodingInfo();
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->fileSize, fs::file_size(path));
        EXPECT_THAT(record->dateText, StartsWith("20"));
        EXPECT_EQ(item->rowText(0),
                  record->dateText + "  -  " + std::to_string(fs::file_size(path)) + " bytes  -  64 x 40");
        EXPECT_EQ(item->rowText(1), std::nullopt);
        EXPECT_EQ(item->rowText(ImgFile::kRowCount - 1), std::nullopt);
    }
}

INSTANTIATE_TEST_SUITE_P(Images, ImageFixture, testing::ValuesIn(kImages));

// Rows flagged different in an analysed pair.
std::vector<int32_t> differentRows(const fs::path& left, const fs::path& right, int32_t& rowCount) {
    CompareSettings settings;
    ItemSelection pair(settings);
    const std::string l = str::path_to_utf8(left);
    const std::string r = str::path_to_utf8(right);
    pair.setPaths(l, r, l, r);
    EXPECT_TRUE(pair.analyze(quiet())) << pair.errorText();
    EXPECT_NE(pair.item(0).imageData(), nullptr);
    EXPECT_NE(pair.item(1).imageData(), nullptr);
    std::vector<int32_t> rows;
    rowCount = pair.table().rowCount();
    for (int32_t i = 0; i < rowCount; ++i)
        if ((pair.row(i)->flags & RowFlags::Different) != 0)
            rows.push_back(i);
    return rows;
}

TEST(ImagePair, ACopyComparesEqualAndOneChangedPixelFlagsTheSummaryRowOnly) {
    int32_t rows = 0;
    EXPECT_TRUE(differentRows(kFixtures / "rgba.png", kFixtures / "rgba-copy.png", rows).empty());
    EXPECT_EQ(rows, ImgFile::kRowCount);
    EXPECT_EQ(differentRows(kFixtures / "rgba.png", kFixtures / "rgba-pixel.png", rows), std::vector<int32_t>{0});
    EXPECT_EQ(rows, ImgFile::kRowCount);
}

TEST(ImageFile, ASizeAbove4GiBIsPrintedWhole) {
    const fs::path path = kFixtures / "huge.png";
    ImgFile image;
    ASSERT_TRUE(image.load(path, CompareSettings{}, &quiet()));
    EXPECT_THAT(*image.rowText(0), HasSubstr("  -  4294968296 bytes  -  64 x 40"));
    EXPECT_EQ(image.encodingInfo()->fileSize, 4294968296u);
}

TEST(ImageFile, AChangedFileIsReportedOnceAndThenRemembered) {
    TempFolder folder;
    const fs::path path = folder.path() / "picture.png";
    fs::copy_file(kFixtures / "rgba.png", path);
    ImgFile image;
    EXPECT_EQ(image.checkChanged(), ChangeCheck::NotPossible);
    ASSERT_TRUE(image.load(path, CompareSettings{}, &quiet()));
    EXPECT_EQ(image.checkChanged(), ChangeCheck::Unchanged);
    fs::resize_file(path, fs::file_size(path) + 10);
    EXPECT_EQ(image.checkChanged(), ChangeCheck::Changed);
    EXPECT_EQ(image.checkChanged(), ChangeCheck::Unchanged);
    fs::remove(path);
    EXPECT_EQ(image.checkChanged(), ChangeCheck::Gone);
}

TEST(DamagedImage, ADecodeFailureThrowsTheDecodersReasonAndTheAnalysisKeepsIt) {
    for (const char* name : {"cut-noise.png", "cut-noise.exr"}) {
        const fs::path path = kFixtures / "damaged" / name;
        ASSERT_EQ(fileItemKind(path, name), FileItemKind::Image) << name;
        ImgFile image;
        try {
            image.load(path, CompareSettings{}, &quiet());
            ADD_FAILURE() << name << " loaded";
        } catch (const std::runtime_error& e) {
            const std::string prefix = std::string("cannot read image '") + name + "': ";
            EXPECT_THAT(e.what(), StartsWith(prefix));
            EXPECT_GT(std::string(e.what()).size(), prefix.size() + 5) << e.what();
            EXPECT_THAT(e.what(), testing::Not(HasSubstr("no reason"))) << e.what();
        }
        EXPECT_FALSE(image.imageInfo());

        CompareSettings settings;
        ItemSelection pair(settings);
        const std::string left = str::path_to_utf8(path);
        const std::string right = str::path_to_utf8(kFixtures / "rgba.png");
        pair.setPaths(left, right, left, right);
        EXPECT_FALSE(pair.analyze(quiet()));
        EXPECT_THAT(pair.errorText(), HasSubstr(std::string("cannot read image '") + name + "': ")) << name;
    }
}

// The decoder's reason of a failed load, as the load throws it; `watch` sees
// the decode's allowance.
std::string failedLoadReason(const fs::path& path, DecodeAllowanceWatch* watch = nullptr) {
    ImgFile image;
    image.setDecodeWatch(watch);
    try {
        image.load(path, CompareSettings{}, &quiet());
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "loaded";
}

// What a decode took and still held when it ended.
class DecodeEnd : public DecodeAllowanceWatch {
public:
    void starting(MemoryAllowance&) override {}
    void ended(const MemoryAllowance& allowance) override {
        taken = allowance.taken();
        held = allowance.inUse();
    }
    uint64_t taken = 0;
    uint64_t held = 0;
};

// Each thread keeps the decoder's reason of its own last call, and the
// threads that decode come and go. A thread_local object with a destructor
// corrupts the heap when a short-lived thread ends under this toolchain's
// thread runtime, and what such an object holds stays until the thread ends:
// a failed decode on a new thread holds nothing once the decoder returns.
TEST(DecoderReasonThreads, AFailedDecodeHoldsNothingForItsThreadsEnd) {
    const fs::path path = kFixtures / "damaged" / "cut-noise.png";
    const std::string expected = failedLoadReason(path);
    ASSERT_THAT(expected, StartsWith("cannot read image 'cut-noise.png': "));
    std::string reason;
    DecodeEnd end;
    std::thread([&] { reason = failedLoadReason(path, &end); }).join();
    EXPECT_EQ(reason, expected);
    EXPECT_GT(end.taken, 0u) << "the decode's allocations are counted";
    EXPECT_EQ(end.held, 0u) << "bytes the thread keeps until it ends";
}

// Many short-lived threads, each round's starting all at once while the
// round before ends, each get the whole reason and leave the heap whole.
TEST(DecoderReasonThreads, ShortLivedThreadsEachGetTheDecodersReason) {
    constexpr int kRounds = 6;
    constexpr int kThreadsPerRound = 64;
    const fs::path path = kFixtures / "damaged" / "cut-noise.png";
    const std::string expected = failedLoadReason(path);
    ASSERT_THAT(expected, StartsWith("cannot read image 'cut-noise.png': "));
    std::atomic<int> wrong{0};
    runShortLivedThreads(kRounds, kThreadsPerRound, [&] {
        if (failedLoadReason(path) != expected)
            wrong.fetch_add(1);
    });
    EXPECT_EQ(wrong.load(), 0);
}

TEST(DamagedImage, AFileWhoseHeaderDoesNotLoadIsBinaryAndACutJpegStillDecodes) {
    for (const char* name : {"cut-noise.webp", "cut-noise.tif", "cut-header.png"}) {
        const fs::path path = kFixtures / "damaged" / name;
        EXPECT_FALSE(isImageFile(path)) << name;
        EXPECT_EQ(fileItemKind(path, name), FileItemKind::Binary) << name;
    }
    {
        // A WebP with a byte after its RIFF chunk: its decoder's container
        // reader refuses it, so it is compared by its bytes, never failed.
        TempFolder folder;
        const fs::path longer = folder.path() / "longer.webp";
        fs::copy_file(kFixtures / "colour.webp", longer);
        write_file(longer, read_file(longer) + "x");
        EXPECT_EQ(fileItemKind(longer, "longer.webp"), FileItemKind::Binary);
        CompareSettings settings;
        ItemSelection pair(settings);
        const std::string left = str::path_to_utf8(kFixtures / "colour.webp");
        const std::string right = str::path_to_utf8(longer);
        pair.setPaths(left, right, left, right);
        EXPECT_TRUE(pair.analyze(quiet())) << pair.errorText();
    }
    const LogLines log;
    ImgFile jpeg;
    ASSERT_TRUE(jpeg.load(kFixtures / "damaged" / "cut-noise.jpg", CompareSettings{}, &quiet()));
    EXPECT_EQ(log.count("image 'cut-noise.jpg' decoded with a warning: "), 1);
    EXPECT_EQ(jpeg.imageInfo()->width, 256);
    EXPECT_EQ(jpeg.imageInfo()->height, 256);
}

class OversizedImage : public testing::TestWithParam<OversizedCase> {};

// Such a file is never decoded: it is compared as a binary file, by its
// bytes, its first row giving its size; a copy is identical, a change found
// at its offset. The window and the console modes both see this pair.
TEST_P(OversizedImage, IsComparedByItsBytesWithItsSizeInItsFirstRow) {
    const OversizedCase& c = GetParam();
    TempFolder folder;
    const fs::path path = oversizedFile(kFixtures, folder.path(), c);
    // Asked first: telling the kind never decodes, so a build that decodes
    // such pictures stops here rather than take the machine's memory.
    std::unique_ptr<DiffFile> item = createFileItem(path, c.file);
    ASSERT_NE(dynamic_cast<BinFile*>(item.get()), nullptr);
    ASSERT_TRUE(item->load(path, CompareSettings{}, &quiet()));
    const std::string heading = item->rowText(0).value_or("");
    EXPECT_THAT(heading, MatchesRegex("Image of " + std::to_string(c.width) + " x " + std::to_string(c.height) +
                                      " pixels, not decoded \\(decoding it takes \\d+ MB, more than the 2304 "
                                      "MB allowed\\): compared by its bytes"));
    EXPECT_FALSE(item->imageInfo());

    const fs::path copy = folder.path() / (std::string("copy-") + c.file);
    const fs::path changed = folder.path() / (std::string("changed-") + c.file);
    fs::copy_file(path, copy);
    std::string bytes = testing_support::read_file(path);
    bytes.back() = static_cast<char>(bytes.back() ^ 0x55);
    write_file(changed, bytes);
    for (const fs::path* other : {&copy, &changed}) {
        CompareSettings settings;
        ItemSelection pair(settings);
        const std::string l = str::path_to_utf8(path);
        const std::string r = str::path_to_utf8(*other);
        pair.setPaths(l, r, l, r);
        ASSERT_TRUE(pair.analyze(quiet())) << pair.errorText();
        EXPECT_EQ(pair.item(0).imageData(), nullptr);
        EXPECT_EQ(pair.item(1).imageData(), nullptr);
        EXPECT_EQ(pair.lineText(0, 0), heading);
        EXPECT_EQ(pair.lineText(0, 1), heading);
        int32_t different = 0;
        std::string texts;
        for (int32_t i = 0; i < pair.table().rowCount(); ++i) {
            different += (pair.row(i)->flags & RowFlags::Different) != 0 ? 1 : 0;
            texts += pair.lineText(i, 0).value_or("") + "\n";
        }
        if (other == &copy) {
            EXPECT_EQ(different, 0) << texts;
            EXPECT_THAT(texts, HasSubstr("Content: identical")) << texts;
        } else {
            EXPECT_GT(different, 0) << texts;
            EXPECT_THAT(texts, HasSubstr("Content: differs - first difference at offset 0x" +
                                         fmt::format("{:X}", bytes.size() - 1)))
                << texts;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Oversized, OversizedImage, testing::ValuesIn(kOversizedCases));

// The PICT decoder allocates sizes found among its drawing commands, past
// any header, so no PICT is measured before decoding; the MNG, JNG, IFF and
// Sun raster decoders never return on some short files. They are off, and
// such pictures are binary files.
TEST(ImageRecognition, PicturesWhoseDecodersAreOffAreBinaryFiles) {
    TempFolder folder;
    const fs::path iff = folder.path() / "colour.iff";
    write_file(iff, oversizedHeader("colour.iff", 64, 40));
    for (const fs::path& path : {kFixtures / "colour.pict", kFixtures / "colour.mng", kFixtures / "colour.jng",
                                 kFixtures / "colour.ras", iff}) {
        SCOPED_TRACE(path.filename().string());
        ASSERT_TRUE(fs::exists(path));
        EXPECT_FALSE(isImageFile(path));
        EXPECT_EQ(fileItemKind(path, path.filename().string()), FileItemKind::Binary);
    }
}

TEST(ImageRecognition, TextThatStartsLikeAnImageSignatureIsText) {
    const char* texts[] = {
        // The XBM decoder never returned on this one.
        "#define map_width 8\n#define map_height 8\nstatic char map_bits[] = { 0x01 };\n",
        "#define MAX_ROWS 100\n#define MAX_COLUMNS 80\n",
        "P1 is the first phase.\n",
        "P3 results\nall good\n",
        "P4 and P5 follow.\n",
        "P6: done\n",
        "PF flags are set here\n",
        "Pf lower case\n",
        "BM is a common abbreviation\nfor many things\n",
        "BMW 320i\n",
    };
    TempFolder folder;
    for (const char* text : texts) {
        const fs::path path = folder.path() / "notes.txt";
        write_file(path, text);
        EXPECT_FALSE(isImageFile(path)) << text;
        EXPECT_EQ(fileItemKind(path, "notes.txt"), FileItemKind::Text) << text;
    }
}

// A plug-in file dropped beside the program is never loaded: the helper
// checks a picture from a folder holding x.fip, whose entry point would
// leave a marker beside itself.
TEST(ImageLibrary, APluginFileBesideTheProgramIsNeverLoaded) {
    TempFolder folder;
    const fs::path helper = folder.path() / "image_check.exe";
    fs::copy_file(CORVANTA_IMAGE_CHECK_HELPER, helper);
    fs::copy_file(CORVANTA_PLANTED_PLUGIN, folder.path() / "x.fip");
    fs::create_directories(folder.path() / "plugins");
    fs::copy_file(CORVANTA_PLANTED_PLUGIN, folder.path() / "plugins" / "y.fip");
    const fs::path picture = kFixtures / "rgba.png";
    ChildProcess child(L"\"" + helper.wstring() + L"\" \"" + picture.wstring() + L"\"", folder.path(), true);
    ASSERT_TRUE(child.started());
    const std::string output = child.readOutput();
    EXPECT_EQ(child.waitForExit(), 0u) << output;
    EXPECT_THAT(output, HasSubstr("image"));
    EXPECT_FALSE(fs::exists(folder.path() / "planted.marker"));
    EXPECT_FALSE(fs::exists(folder.path() / "plugins" / "planted.marker"));
}

}  // namespace
