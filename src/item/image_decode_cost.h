#pragma once
// What decoding a picture allocates, told from its header before a pixel is
// decoded, and the bound on it. A header is only a claim: 120 bytes of PFM
// may say 16,384 x 16,384 floating-point pixels, 3 GB decoded, and a 1.9 MB
// PNG 16,000 x 16,000 at 16 bits a channel, 2 GB decoded and half as much
// again to draw. What counts is bytes, not pixels: the bitmap the decoder
// makes at its own depth, which stays while the picture is shown, and for
// a while beside it the buffers its codec keeps as it decodes, then the
// full-size copies made to draw it and what scaling it takes a line. The two sides of a pair are decoded in
// turn and drawn in turn, so a pair holds both bitmaps and the largest of
// those passing peaks.
#include <cstdint>
#include <string>

#include "item/image_dimensions.h"

// Bytes the pictures of a pair may allocate to be decoded and drawn, both
// sides together; a picture whose other side is no picture may take them
// all. 2,304 MiB is what a pair of the largest pictures many graphics
// programs make takes, 16,384 x 16,384 at 8 bits a channel with alpha (1 GiB
// each), with an eighth more for what their codecs keep beside them (a row
// index, line buffers). Such a pair is decoded, as are a pair of 24-bit
// JPEG photographs of 100 megapixels, of 16-bit-a-channel colour pictures
// of 100 megapixels, of camera raws of 60 megapixels and of 8000 x 6000
// half-float OpenEXR pictures. A pair past it is compared by its bytes; so
// is one side that alone is past it.
inline constexpr uint64_t kMaxImageDecodeBytes = uint64_t{2304} << 20;

// What telling a file's format and reading a picture's header may allocate
// in all: the decoder's state and the metadata some decoders read with the
// header (colour profiles, XMP, a palette, JPEG 2000's tiles), kept to a size
// no header needs, so that a claim of gigabytes in a few bytes is refused.
inline constexpr uint64_t kMaxImageHeaderBytes = uint64_t{64} << 20;

// What a decoder allocates beside what grows with the picture and what its
// header read took: its own state and tables, its reading buffers, and the
// bitmap's header and palette.
inline constexpr uint64_t kDecoderFixedBytes = uint64_t{4} << 20;

// The pixels of the bitmap a codec makes: FreeImage's image type
// (FREE_IMAGE_TYPE) and bits a pixel, as its header-only load gives them.
struct DecodedPixels {
    int imageType = 0;
    uint32_t bitsPerPixel = 0;
    // A palette of grey (isGreyPalette), scaled without a widened copy; set
    // only where the header's palette is the decoded bitmap's.
    bool greyPalette = false;
};

// A picture's size and what decoding and drawing it take.
struct ImageHeader {
    ImageDimensions dimensions;
    // What the decoder may allocate: its bitmaps, the buffers its codec keeps
    // beside them and kDecoderFixedBytes. It is the decode's allowance.
    uint64_t decoderBytes = 0;
    // The decoder's bitmap, which stays once the decode is done: part of
    // decoderBytes.
    uint64_t keptBytes = 0;
    // The full-size copies the picture goes through to be drawn (a 32-bit
    // copy of a colour palette or 16-bit picture, an inverted one of a grey
    // palette, a tone-mapped floating-point one,
    // an 8-bit grey one of a one-channel type), and what scaling it takes by
    // its lines and columns (its weights, a temporary row a line): made
    // beside the kept bitmap and freed once it is drawn.
    uint64_t drawnBytes = 0;

    // The larger of what is taken beside the kept bitmap while the picture
    // is decoded and while it is drawn.
    uint64_t passingBytes() const;
    // The picture alone: its kept bitmap and its passing peak.
    uint64_t decodeBytes() const;
};

// Sums and products of byte counts that stop at UINT64_MAX: a header may
// claim 2^32 x 2^32 pixels.
uint64_t saturatingAdd(uint64_t a, uint64_t b);
uint64_t saturatingMultiply(uint64_t a, uint64_t b);

// Bytes of one bitmap as FreeImage keeps it: rows padded to 32 bits.
uint64_t bitmapBytes(ImageDimensions dimensions, uint32_t bitsPerPixel);

// A picture whose decoder makes that bitmap and keeps buffers of
// `codecBufferBytes` beside it, and kDecoderFixedBytes.
ImageHeader imageHeader(ImageDimensions dimensions, DecodedPixels pixels, uint64_t codecBufferBytes);

inline bool isDecodable(const ImageHeader& header) {
    return header.decodeBytes() <= kMaxImageDecodeBytes;
}

// A pair decoded and drawn a side at a time: both kept bitmaps, and the
// larger passing peak of the two.
uint64_t pairDecodeBytes(const ImageHeader& left, const ImageHeader& right);

inline bool isDecodablePair(const ImageHeader& left, const ImageHeader& right) {
    return pairDecodeBytes(left, right) <= kMaxImageDecodeBytes;
}

// Whole megabytes, rounded up: what the texts below say of a byte count.
uint64_t megabytesOf(uint64_t bytes);

// What a picture past the bound shows in place of the picture:
// "Image of 16000 x 16000 pixels, not decoded (decoding it takes 2930 MB,
// more than the 2304 MB allowed): compared by its bytes".
std::string undecodedImageText(const ImageHeader& header);

// What a picture shows whose decoder asked for more than its header allows:
// "Image of 2896 x 2896 pixels, not decoded (decoding it took more than the
// 84 MB its header accounts for): compared by its bytes".
std::string overAllowanceText(const ImageHeader& header);

// What both sides of a pair of pictures show when one of them is such a
// picture, each giving its own size and the refused one's figure, so that
// byte-identical files show the same: "Image of 2896 x 2896 pixels, not
// decoded (decoding the left picture took more than the 46 MB its header
// accounts for): compared by its bytes".
std::string overAllowancePairText(const ImageHeader& header, const ImageHeader& refused, bool refusedOnTheLeft);

// The same for a picture that would fit alone but not beside the other side's:
// "Image of 16384 x 20000 pixels, not decoded (decoding it and the other
// picture takes 2500 MB, more than the 2304 MB allowed): compared by its bytes".
std::string undecodedPairText(const ImageHeader& header, const ImageHeader& other);
