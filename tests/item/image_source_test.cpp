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
    const ImageDimensions size{c.width, c.height};
    EXPECT_FALSE(isDecodable(size));
    ImgFile image;
    try {
        image.load(path, CompareSettings{}, &NullStatusIO::instance());
        ADD_FAILURE() << "decoded";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), std::string("cannot read image '") + c.file + "': " + std::to_string(c.width) +
                                             " x " + std::to_string(c.height) +
                                             " pixels, more than the 268435456 a picture may have to be decoded");
    }
    EXPECT_FALSE(image.imageInfo());
}

INSTANTIATE_TEST_SUITE_P(Oversized, OversizedHeader, testing::ValuesIn(kOversizedCases));

// A picture of the bound itself is an image; one pixel row more is not.
TEST(ImageBound, APictureOfExactlyTheBoundIsDecodedAndOneRowMoreIsNot) {
    EXPECT_EQ(kMaxDecodedImagePixels, 16384u * 16384u);
    TempFolder folder;
    const fs::path atBound = folder.path() / "at.dds";
    const fs::path past = folder.path() / "past.dds";
    write_file(atBound, oversizedHeader("at.dds", 16384, 16384));
    write_file(past, oversizedHeader("past.dds", 16384, 16385));
    EXPECT_EQ(fileItemKind(atBound, "at.dds"), FileItemKind::Image);
    EXPECT_EQ(fileItemKind(past, "past.dds"), FileItemKind::UndecodedImage);
    EXPECT_EQ(undecodedImageText({16384, 16385}),
              "Image of 16384 x 16385 pixels, not decoded (more than 268435456 pixels): compared by its bytes");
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
        EXPECT_TRUE(decoding.decode());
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
