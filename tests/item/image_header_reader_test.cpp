// The pixel sizes read from the headers of formats whose codecs cannot load a
// header alone, from bytes laid out as each decoder reads them: the size
// found is the one the decoder would allocate, and a header the decoder
// could not walk gives none.
#include "item/image_header_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "item/header_bytes_in_memory.h"
#include "item/image_dimensions_print.h"

namespace {

using Bytes = std::vector<uint8_t>;

void append(Bytes& bytes, std::initializer_list<uint8_t> more) {
    bytes.insert(bytes.end(), more);
}

void appendText(Bytes& bytes, const char* text) {
    bytes.insert(bytes.end(), text, text + std::strlen(text));
}

void appendLittle16(Bytes& bytes, uint16_t value) {
    append(bytes, {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)});
}

void appendLittle32(Bytes& bytes, uint32_t value) {
    appendLittle16(bytes, static_cast<uint16_t>(value));
    appendLittle16(bytes, static_cast<uint16_t>(value >> 16));
}

void appendBig16(Bytes& bytes, uint16_t value) {
    append(bytes, {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)});
}

std::optional<ImageDimensions> dimensionsOf(HeaderFormat format, const Bytes& file) {
    return readHeaderDimensions(format, headerBytesInMemory(file));
}

// A GIF screen of 10 x 10, with a global colour table of 2^(bits+1) entries
// when `tableBits` is given.
Bytes gifScreen(std::optional<uint8_t> tableBits) {
    Bytes gif;
    appendText(gif, "GIF89a");
    appendLittle16(gif, 10);
    appendLittle16(gif, 10);
    append(gif, {static_cast<uint8_t>(tableBits ? 0x80 | *tableBits : 0), 0, 0});
    if (tableBits)
        gif.insert(gif.end(), size_t{3} << (*tableBits + 1), 0x7F);
    return gif;
}

void appendGifImage(Bytes& gif, uint16_t width, uint16_t height) {
    append(gif, {0x2C, 1, 0, 2, 0});
    appendLittle16(gif, width);
    appendLittle16(gif, height);
    append(gif, {0, 8, 1, 0, 0, 0x3B});
}

TEST(ImageHeader, AGifGivesItsFirstImageDescriptorPastTablesAndExtensions) {
    Bytes plain = gifScreen(std::nullopt);
    appendGifImage(plain, 640, 480);
    EXPECT_EQ(dimensionsOf(HeaderFormat::Gif, plain), (ImageDimensions{640, 480}));

    // A colour table, a graphic control extension and a comment of two
    // sub-blocks holding the descriptor's byte, then two images.
    Bytes busy = gifScreen(7);
    append(busy, {0x21, 0xF9, 4, 0, 0, 0, 0, 0});
    append(busy, {0x21, 0xFE, 3, 0x2C, 0x2C, 0x2C, 2, 0x2C, 0x2C, 0});
    appendGifImage(busy, 65535, 65535);
    appendGifImage(busy, 1, 1);
    EXPECT_EQ(dimensionsOf(HeaderFormat::Gif, busy), (ImageDimensions{65535, 65535}));

    Bytes noImage = gifScreen(1);
    append(noImage, {0x21, 0xFE, 1, 'x', 0, 0x3B});
    EXPECT_EQ(dimensionsOf(HeaderFormat::Gif, noImage), std::nullopt);
    Bytes cut = gifScreen(std::nullopt);
    append(cut, {0x21, 0xFE, 200, 'x'});
    EXPECT_EQ(dimensionsOf(HeaderFormat::Gif, cut), std::nullopt);
    Bytes stray = gifScreen(std::nullopt);
    append(stray, {0x00, 0x2C});
    EXPECT_EQ(dimensionsOf(HeaderFormat::Gif, stray), std::nullopt);
    EXPECT_EQ(dimensionsOf(HeaderFormat::Gif, Bytes{'G', 'I', 'F'}), std::nullopt);
}

TEST(ImageHeader, ADdsGivesItsSurfacesWidthAndHeight) {
    Bytes dds;
    appendText(dds, "DDS ");
    appendLittle32(dds, 124);
    appendLittle32(dds, 0x100F);
    appendLittle32(dds, 3000000);  // height
    appendLittle32(dds, 4000000);  // width
    EXPECT_EQ(dimensionsOf(HeaderFormat::Dds, dds), (ImageDimensions{4000000, 3000000}));
    dds.resize(19);
    EXPECT_EQ(dimensionsOf(HeaderFormat::Dds, dds), std::nullopt);
}

Bytes sgiHeader(uint16_t magic, uint16_t dimensions, uint16_t x, uint16_t y, uint16_t channels) {
    Bytes sgi;
    appendBig16(sgi, magic);
    append(sgi, {0, 1});
    appendBig16(sgi, dimensions);
    appendBig16(sgi, x);
    appendBig16(sgi, y);
    appendBig16(sgi, channels);
    return sgi;
}

// One or two dimensions have one channel, one dimension one row; the decoder
// shows 1 to 4 channels and would first allocate a row index for more.
TEST(ImageHeader, AnSgiGivesItsSizeByItsDimensionsAndChannels) {
    const struct {
        Bytes header;
        std::optional<ImageDimensions> expected;
    } cases[] = {
        {sgiHeader(474, 3, 65535, 65535, 3), ImageDimensions{65535, 65535}},
        {sgiHeader(474, 3, 64, 40, 4), ImageDimensions{64, 40}},
        {sgiHeader(474, 2, 64, 40, 60000), ImageDimensions{64, 40}},
        {sgiHeader(474, 1, 64, 40, 60000), ImageDimensions{64, 1}},
        {sgiHeader(474, 3, 64, 40, 5), std::nullopt},
        {sgiHeader(474, 3, 64, 40, 0), std::nullopt},
        {sgiHeader(475, 3, 64, 40, 3), std::nullopt},
        {Bytes{0x01, 0xDA, 0}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dimensionsOf(HeaderFormat::Sgi, c.header), c.expected) << &c - cases;
}

TEST(ImageHeader, AKoalaPictureHasOneSize) {
    EXPECT_EQ(dimensionsOf(HeaderFormat::Koala, Bytes{}), (ImageDimensions{320, 200}));
}

}  // namespace
