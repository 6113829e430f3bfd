// What an image file's header says before anything is decoded: its kind and
// pixel size, the bound past which it is never decoded, even by a load of
// the picture itself, and the one handle a decode reads through.
#include "item/image_source.h"

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <system_error>

#include "item/image_decode_cost.h"
#include "item/image_dimensions.h"
#include "item/image_dimensions_print.h"
#include "item/image_library.h"
#include "item/image_reader.h"
#include "item/img_file.h"
#include "item/item_factory.h"
#include "item/oversized_headers.h"
#include "support/temp_folder.h"
#include "util/kernel_handle.h"
#include "util/status_io.h"

namespace {

namespace fs = std::filesystem;
using testing::MatchesRegex;
using testing::StartsWith;
using testing_support::TempFolder;
using testing_support::write_file;

const fs::path kImageFixtures = CORVANTA_IMAGE_FIXTURES;

class OversizedHeader : public testing::TestWithParam<OversizedCase> {};

// The kind and the size come from the header alone; a load of the picture
// itself, as when the file grew past the bound after its kind was told,
// refuses before decoding too.
TEST_P(OversizedHeader, GivesItsSizeAndKindAndALoadOfThePictureRefuses) {
    const OversizedCase& c = GetParam();
    TempFolder folder;
    const fs::path path = oversizedFile(kImageFixtures, folder.path(), c);
    EXPECT_EQ(fileItemKind(path, c.file), FileItemKind::UndecodedImage);
    EXPECT_TRUE(isImageFile(path));
    EXPECT_EQ(imageFileDimensions(path), (ImageDimensions{c.width, c.height}));
    const std::optional<ImageHeader> header = imageFileHeader(path);
    ASSERT_TRUE(header);
    EXPECT_FALSE(isDecodable(*header));
    ImgFile image;
    try {
        image.load(path, CompareSettings{}, &NullStatusIO::instance());
        ADD_FAILURE() << "decoded";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), MatchesRegex(std::string("cannot read image '") + c.file +
                                           "': " + std::to_string(c.width) + " x " + std::to_string(c.height) +
                                           " pixels, decoding it takes \\d+ MB, more than the 2304 MB allowed"));
    }
    EXPECT_FALSE(image.imageInfo());
}

INSTANTIATE_TEST_SUITE_P(Oversized, OversizedHeader, testing::ValuesIn(kOversizedCases));

// A picture that takes the whole bound is an image; one pixel row more is
// not. A GIF is decoded into 8 bits a pixel, which stay, and drawn from a
// 32-bit copy, larger than what its decoder keeps beside the bitmap (a byte
// a pixel, and the string table's and the decoder's own 4 MiB): 5 bytes a
// pixel, and what scaling it takes by its lines (8 bytes of weights a
// column and a line, 48 a drawn column and line, a temporary row of 4 bytes
// a line). A DDS header is taken as 32 bits a pixel, with a 24-bit copy the
// decoder makes of pixels without alpha.
TEST(ImageBound, APictureOfExactlyTheBoundIsDecodedAndOneRowMoreIsNot) {
    TempFolder folder;
    const fs::path atBound = folder.path() / "at.gif";
    const fs::path past = folder.path() / "past.gif";
    write_file(atBound, oversizedHeader("at.gif", 16384, 29466));
    write_file(past, oversizedHeader("past.gif", 16384, 29467));
    EXPECT_EQ(fileItemKind(atBound, "at.gif"), FileItemKind::Image);
    EXPECT_EQ(fileItemKind(past, "past.gif"), FileItemKind::UndecodedImage);
    EXPECT_EQ(imageFileHeader(atBound)->decodeBytes(),
              uint64_t{16384} * 29466 * 5 + 16384 * (8 + 48) + 29466 * (8 + 4) + 16384 * 48);
    EXPECT_LE(imageFileHeader(atBound)->decodeBytes(), kMaxImageDecodeBytes);
    EXPECT_GT(imageFileHeader(past)->decodeBytes(), kMaxImageDecodeBytes);
    const fs::path surface = folder.path() / "surface.dds";
    write_file(surface, oversizedHeader("surface.dds", 16384, 16384));
    EXPECT_EQ(imageFileHeader(surface)->decodeBytes(), uint64_t{16384} * 16384 * (4 + 3) + kDecoderFixedBytes);
}

FileHandle openForWriting(const fs::path& path) {
    return FileHandle(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// The decode reads through the handle that measured the header, and no one
// may write the file meanwhile; telling the kind lets writers be. A picture
// another program is writing is refused with the system's reason.
TEST(ImageSourceSharing, ADecodeKeepsWritersOutAndAFileBeingWrittenIsRefused) {
    TempFolder folder;
    const fs::path path = folder.path() / "picture.png";
    fs::copy_file(kImageFixtures / "rgba.png", path);
    {
        ImageSource decoding(path, ImageSource::Sharing::NoOtherWriter);
        EXPECT_EQ(decoding.formatName(), "PNG");
        EXPECT_EQ(decoding.dimensions(), (ImageDimensions{64, 40}));
        const FileHandle writer = openForWriting(path);
        const DWORD error = GetLastError();
        EXPECT_FALSE(writer);
        EXPECT_EQ(error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        EXPECT_TRUE(decoding.decode().bitmap);
    }
    {
        const ImageSource telling(path, ImageSource::Sharing::OthersMayWrite);
        EXPECT_TRUE(openForWriting(path));
    }
    const FileHandle writer = openForWriting(path);
    ASSERT_TRUE(writer);
    EXPECT_EQ(fileItemKind(path, "picture.png"), FileItemKind::Image);
    ImgFile image;
    try {
        image.load(path, CompareSettings{}, &NullStatusIO::instance());
        ADD_FAILURE() << "loaded while another program writes it";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), ERROR_SHARING_VIOLATION);
        EXPECT_THAT(e.what(), StartsWith("cannot read image 'picture.png': "));
    }
}

// Codecs read as through fread and fseek: a few bytes at a time from a
// window read ahead, across its end, large reads at once, seeks from the
// start, the position or the end, none before the start.
TEST(ImageReader, ReadsAndSeeksAsFreadAndFseekDo) {
    TempFolder folder;
    const fs::path path = folder.path() / "bytes.bin";
    std::string bytes(200000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + i / 256);
    write_file(path, bytes);
    const FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file);
    ImageReader reader(file.get());
    const auto readFrom = [&](int64_t offset, int origin, size_t count) {
        std::string got(count, '\0');
        if (!reader.seek(offset, origin))
            return std::string("refused");
        got.resize(reader.read(std::span(reinterpret_cast<uint8_t*>(got.data()), got.size())));
        return got;
    };
    EXPECT_EQ(readFrom(0, SEEK_SET, 3), bytes.substr(0, 3));
    EXPECT_EQ(readFrom(5, SEEK_CUR, 4), bytes.substr(8, 4));
    EXPECT_EQ(reader.position(), 12);
    EXPECT_EQ(readFrom(65534, SEEK_SET, 4), bytes.substr(65534, 4));
    EXPECT_EQ(readFrom(1000, SEEK_SET, 150000), bytes.substr(1000, 150000));
    EXPECT_EQ(readFrom(-2, SEEK_END, 10), bytes.substr(bytes.size() - 2));
    EXPECT_EQ(reader.position(), static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(readFrom(10, SEEK_END, 10), "");
    EXPECT_EQ(readFrom(-1, SEEK_SET, 1), "refused");
    EXPECT_EQ(reader.position(), static_cast<int64_t>(bytes.size()) + 10);
    std::array<uint8_t, 2> two{};
    EXPECT_TRUE(reader.readAt(199998, two));
    EXPECT_EQ(two[1], static_cast<uint8_t>(bytes[199999]));
    EXPECT_FALSE(reader.readAt(199999, two));
}

// A codec that goes on reading past the end of a file cut short gets nothing,
// at once: the reader keeps the size the file had when it was opened and
// asks the system for nothing past it, even once the file has grown.
TEST(ImageReader, ReadsNothingPastTheEndTheFileHadWhenOpened) {
    TempFolder folder;
    const fs::path path = folder.path() / "short.pgm";
    write_file(path, "P5\n2048 2048\n255\n" + std::string(100, '\x7F'));
    const FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file);
    ImageReader reader(file.get());
    EXPECT_EQ(reader.size(), 117);
    {
        const FileHandle writer = openForWriting(path);
        ASSERT_TRUE(writer);
        ASSERT_NE(SetFilePointer(writer.get(), 0, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
        const std::string more(4096, 'x');
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(writer.get(), more.data(), static_cast<DWORD>(more.size()), &written, nullptr));
    }
    std::array<uint8_t, 64> bytes{};
    ASSERT_TRUE(reader.seek(100, SEEK_SET));
    EXPECT_EQ(reader.read(bytes), 17u);
    EXPECT_EQ(bytes[16], 0x7F);
    EXPECT_EQ(reader.read(bytes), 0u);
    EXPECT_EQ(reader.read(std::span(bytes).first(1)), 0u);
    ASSERT_TRUE(reader.seek(0, SEEK_END));
    EXPECT_EQ(reader.position(), 117);
    EXPECT_FALSE(reader.readAt(117, std::span(bytes).first(1)));
}

TEST(ImageSourceSharing, AFileThatCannotBeOpenedThrowsTheSystemsError) {
    TempFolder folder;
    try {
        ImageSource missing(folder.path() / "missing.png", ImageSource::Sharing::OthersMayWrite);
        ADD_FAILURE() << "opened";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), ERROR_FILE_NOT_FOUND);
        EXPECT_THAT(e.what(), StartsWith("cannot read image 'missing.png': "));
    }
    EXPECT_FALSE(isImageFile(folder.path() / "missing.png"));
}

}  // namespace
