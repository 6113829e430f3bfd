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
    const std::optional<HeaderPicture> picture = readHeaderPicture(format, headerBytesInMemory(file));
    if (!picture)
        return std::nullopt;
    return picture->dimensions;
}

uint32_t bitsOf(HeaderFormat format, const Bytes& file) {
    const std::optional<HeaderPicture> picture = readHeaderPicture(format, headerBytesInMemory(file));
    return picture ? picture->bitsPerPixel : 0;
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
    // The decoder makes a palette bitmap of it, and a 32-bit copy to draw.
    EXPECT_EQ(bitsOf(HeaderFormat::Gif, plain), 8u);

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
// shows 1 to 4 channels and would first allocate a row index for more. Grey
// is decoded into 8 bits a pixel, colour into 24, anything with alpha into 32.
TEST(ImageHeader, AnSgiGivesItsSizeByItsDimensionsAndChannels) {
    const struct {
        Bytes header;
        std::optional<ImageDimensions> expected;
        uint32_t bits;
    } cases[] = {
        {sgiHeader(474, 3, 65535, 65535, 3), ImageDimensions{65535, 65535}, 24},
        {sgiHeader(474, 3, 64, 40, 4), ImageDimensions{64, 40}, 32},
        {sgiHeader(474, 3, 64, 40, 2), ImageDimensions{64, 40}, 32},
        {sgiHeader(474, 2, 64, 40, 60000), ImageDimensions{64, 40}, 8},
        {sgiHeader(474, 1, 64, 40, 60000), ImageDimensions{64, 1}, 8},
        {sgiHeader(474, 3, 64, 40, 5), std::nullopt, 0},
        {sgiHeader(474, 3, 64, 40, 0), std::nullopt, 0},
        {sgiHeader(475, 3, 64, 40, 3), std::nullopt, 0},
        {Bytes{0x01, 0xDA, 0}, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dimensionsOf(HeaderFormat::Sgi, c.header), c.expected) << &c - cases;
        EXPECT_EQ(bitsOf(HeaderFormat::Sgi, c.header), c.bits) << &c - cases;
    }
}

Bytes webpStart(const char* chunk) {
    Bytes webp;
    appendText(webp, "RIFF");
    appendLittle32(webp, 0);
    appendText(webp, "WEBP");
    appendText(webp, chunk);
    appendLittle32(webp, 100);
    return webp;
}

// The file with its RIFF size telling where it ends, less `missing` bytes;
// a whole file's odd size is followed by its pad byte, as a writer pads it.
Bytes riffSized(Bytes webp, uint32_t missing = 0) {
    const auto size = static_cast<uint32_t>(webp.size() - 8 + missing);
    for (int i = 0; i < 4; ++i)
        webp[4 + i] = static_cast<uint8_t>(size >> (8 * i));
    if (missing == 0 && size % 2 != 0)
        webp.push_back(0);
    return webp;
}

// The canvas of an extended file (each side less one, in 24 bits) with its
// alpha flag, or the one bitstream's own size: a lossy one's after its frame
// tag and start code, a lossless one's after its signature, with the alpha
// it uses. Nothing past the first chunk is read: an animation's frames are
// never walked for its size.
TEST(ImageHeader, AWebpGivesItsCanvasOrItsOneBitstreamsSize) {
    Bytes extended = webpStart("VP8X");
    append(extended, {0x12, 0, 0, 0});
    append(extended, {0x3F, 0x1F, 0, 0xFF, 0x3F, 0});  // 8000 x 16384
    EXPECT_EQ(dimensionsOf(HeaderFormat::Webp, riffSized(extended)), (ImageDimensions{8000, 16384}));
    EXPECT_EQ(bitsOf(HeaderFormat::Webp, riffSized(extended)), 32u);
    // Cut short of what its RIFF chunk says, or going on past it: no
    // picture, as its decoder's container reader finds.
    EXPECT_EQ(dimensionsOf(HeaderFormat::Webp, riffSized(extended, 1)), std::nullopt);
    Bytes longer = riffSized(extended);
    longer.push_back('x');
    EXPECT_EQ(dimensionsOf(HeaderFormat::Webp, longer), std::nullopt);
    // An odd RIFF size is followed by a pad byte, and wants it.
    Bytes odd = extended;
    odd.push_back(0);
    odd = riffSized(odd);
    EXPECT_EQ(dimensionsOf(HeaderFormat::Webp, odd), (ImageDimensions{8000, 16384}));
    odd.pop_back();
    EXPECT_EQ(dimensionsOf(HeaderFormat::Webp, odd), std::nullopt);
    extended[20] = 0x02;
    EXPECT_EQ(bitsOf(HeaderFormat::Webp, riffSized(extended)), 24u);

    Bytes lossy = webpStart("VP8 ");
    append(lossy, {0x10, 0x02, 0x00, 0x9D, 0x01, 0x2A});
    appendLittle16(lossy, 0x4000 | 640);  // a scale in the top bits
    appendLittle16(lossy, 480);
    EXPECT_EQ(dimensionsOf(HeaderFormat::Webp, riffSized(lossy)), (ImageDimensions{640, 480}));
    EXPECT_EQ(bitsOf(HeaderFormat::Webp, riffSized(lossy)), 24u);
    lossy[23] = 0x9C;
    EXPECT_EQ(dimensionsOf(HeaderFormat::Webp, riffSized(lossy)), std::nullopt);

    Bytes lossless = webpStart("VP8L");
    append(lossless, {0x2F});
    appendLittle32(lossless, (1u << 28) | (99u << 14) | 199u);  // 200 x 100, alpha used
    EXPECT_EQ(dimensionsOf(HeaderFormat::Webp, riffSized(lossless)), (ImageDimensions{200, 100}));
    EXPECT_EQ(bitsOf(HeaderFormat::Webp, riffSized(lossless)), 32u);
    lossless[20] = 0x2E;
    EXPECT_EQ(dimensionsOf(HeaderFormat::Webp, riffSized(lossless)), std::nullopt);

    EXPECT_EQ(dimensionsOf(HeaderFormat::Webp, riffSized(webpStart("ALPH"))), std::nullopt);
    Bytes cut = webpStart("VP8X");
    append(cut, {0x10, 0, 0});
    EXPECT_EQ(dimensionsOf(HeaderFormat::Webp, riffSized(cut)), std::nullopt);
}

}  // namespace
