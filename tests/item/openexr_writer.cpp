/*
 * Builds a whole OpenEXR picture in memory and returns its bytes as a string. The OpenEXR writers
 * send their output to a growing buffer that supports seeking. One prepared row of pixels serves
 * as the source for every scan line or tile, so memory for pixels grows with the width alone.
 * Luminance-chroma pictures take the RGBA writer and return early; the others share one header and
 * frame buffer, then go out as scan lines or tiles.
 */
#include "item/openexr_writer.h"

#include <ImfChannelList.h>
#include <ImfCompression.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfOutputFile.h>
#include <ImfRgbaFile.h>
#include <ImfTileDescription.h>
#include <ImfTiledOutputFile.h>
#include <half.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The file's bytes, kept in memory as OpenEXR writes and seeks.
class MemoryStream : public Imf::OStream {
public:
    MemoryStream() : Imf::OStream("memory") {}
    void write(const char c[], int n) override {
        // Grow only when the write passes the end: after a seek back, the bytes are overwritten in
        // place and the rest stays.
        if (bytes.size() < position + n)
            bytes.resize(position + n);
        std::memcpy(&bytes[position], c, static_cast<size_t>(n));
        position += static_cast<uint64_t>(n);
    }
    uint64_t tellp() override { return position; }
    void seekp(uint64_t at) override { position = at; }

    std::string bytes;
    uint64_t position = 0;
};

}  // namespace

std::string openExrBytes(const OpenExrLayout& layout, float value, uint32_t x, float differentValue) {
    Imf::Header header(static_cast<int>(layout.width), static_cast<int>(layout.height));
    header.compression() = static_cast<Imf::Compression>(layout.compression);
    MemoryStream stream;
    const std::string channels = layout.channels;
    // One row repeated for every row: rows of no stride.
    std::vector<half> halfRow(layout.width, half(value));
    std::vector<float> floatRow(layout.width, value);
    // `x` must be below the width even when both values are equal, as this store always happens.
    halfRow[x] = half(differentValue);
    floatRow[x] = differentValue;
    if (channels == "YC") {
        std::vector<Imf::Rgba> row(layout.width, Imf::Rgba(value, value, value, 1));
        row[x] = Imf::Rgba(differentValue, differentValue, differentValue, 1);
        {
            // The inner block destroys the file before `stream.bytes` is copied, so its offset
            // table is included.
            Imf::RgbaOutputFile file(stream, header, Imf::WRITE_YC);
            // Strides here count pixels, while those of `Imf::Slice` below count bytes.
            file.setFrameBuffer(row.data(), 1, 0);
            file.writePixels(static_cast<int>(layout.height));
        }
        return stream.bytes;
    }
    const bool isFloat = channels == "RGBF";
    const std::string names = isFloat ? "RGB" : channels;
    const Imf::PixelType type = isFloat ? Imf::FLOAT : Imf::HALF;
    Imf::FrameBuffer frame;
    for (const char name : names) {
        const std::string channel(1, name);
        // Channels must be in the header before a file is constructed from it, with the same type
        // as their slice.
        header.channels().insert(channel, Imf::Channel(type));
        char* base = isFloat ? reinterpret_cast<char*>(floatRow.data()) : reinterpret_cast<char*>(halfRow.data());
        frame.insert(channel, Imf::Slice(type, base, isFloat ? sizeof(float) : sizeof(half), 0));
    }
    // Each file writes its table of offsets as it closes.
    if (layout.tileWidth == 0) {
        Imf::OutputFile file(stream, header);
        file.setFrameBuffer(frame);
        file.writePixels(static_cast<int>(layout.height));
    } else {
        header.setTileDescription(Imf::TileDescription(layout.tileWidth, layout.tileHeight,
                                                       layout.mipmap ? Imf::MIPMAP_LEVELS : Imf::ONE_LEVEL));
        Imf::TiledOutputFile file(stream, header);
        file.setFrameBuffer(frame);
        // Smaller levels read the start of the same row: at width 8 and `x` 5, only level 0 shows
        // the different pixel, since level 1 is 4 wide.
        for (int level = 0; level < file.numLevels(); ++level)
            file.writeTiles(0, file.numXTiles(level) - 1, 0, file.numYTiles(level) - 1, level);
    }
    return stream.bytes;
}
