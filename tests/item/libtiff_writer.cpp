/*
 * Builds a TIFF in memory with libtiff and returns its bytes. libtiff is opened over a string
 * through client procedures, the picture is described by tags and written, and the handle is
 * closed before the string is taken. The compression picks the sample layout and the way the
 * pixels go out: as strips prepared here and stored raw, or as tiles or scanlines that libtiff
 * encodes. A refused strip, tile or scanline gives an empty string instead of a file.
 */
#include "item/libtiff_writer.h"

#include <windows.h>

#include <FreeImage.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// unique_ptr calls this for a non-null handle only, so a failed open is not closed.
struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffFile = std::unique_ptr<TIFF, TiffCloser>;

// The file libtiff writes, in memory: its client procedures over a string
// and a position. (Its own file procedures clash with FreeImage's.)
struct MemoryFile {
    std::string bytes;
    // May lie past the end of `bytes` after a seek: a read there gives nothing, and a write fills
    // the gap with zeros.
    uint64_t position = 0;
};

// Returns what is left when less remains than asked: of 10 bytes at position 8, a request for 4
// gives 2 and leaves the position at 10.
tmsize_t readMemory(thandle_t handle, void* data, tmsize_t size) {
    auto* file = static_cast<MemoryFile*>(handle);
    const uint64_t available = file->bytes.size() > file->position ? file->bytes.size() - file->position : 0;
    const auto count = static_cast<tmsize_t>(std::min<uint64_t>(available, static_cast<uint64_t>(size)));
    std::memcpy(data, file->bytes.data() + file->position, static_cast<size_t>(count));
    file->position += static_cast<uint64_t>(count);
    return count;
}

// The string grows only when a write ends past it, so libtiff can go back and patch earlier bytes,
// such as the header's directory offset, without losing what follows.
tmsize_t writeMemory(thandle_t handle, void* data, tmsize_t size) {
    auto* file = static_cast<MemoryFile*>(handle);
    if (file->bytes.size() < file->position + static_cast<uint64_t>(size))
        file->bytes.resize(file->position + static_cast<uint64_t>(size));
    std::memcpy(&file->bytes[file->position], data, static_cast<size_t>(size));
    file->position += static_cast<uint64_t>(size);
    return size;
}

// Moves the position without growing the string. `offset` is unsigned, so a step back arrives as a
// huge number and the sum wraps to the right place: from 10, a step of -4 gives 6.
toff_t seekMemory(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(handle);
    const uint64_t base = whence == SEEK_CUR ? file->position : whence == SEEK_END ? file->bytes.size() : 0;
    file->position = base + offset;
    return file->position;
}

// Nothing to release: the MemoryFile is a local of libTiffBytes, which still reads its string
// after the close.
int closeMemory(thandle_t) {
    return 0;
}

toff_t sizeOfMemory(thandle_t handle) {
    return static_cast<MemoryFile*>(handle)->bytes.size();
}

// 0 says there is no mapping, so libtiff reads through readMemory; a pointer into the string could
// go stale once a write made it grow.
int mapMemory(thandle_t, void**, toff_t*) {
    return 0;
}

void unmapMemory(thandle_t, void*, toff_t) {}

// How the picture's samples are laid out for its compression.
enum class Samples {
    Rgb8,      // 8-bit red, green and blue
    Bilevel,   // 1 bit a pixel, white is zero
    Grey8,     // 8-bit grey, NeXT's literal rows
    Grey4,     // ThunderScan's 4 bits a pixel
    LogLuv,    // floating-point colour, stored as SGI LogLuv
};

// The layout chosen here decides the tags and how rows are filled, so a compression that cannot
// take 8-bit RGB needs its own case.
Samples samplesOf(uint16_t compression) {
    switch (compression) {
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4: return Samples::Bilevel;
    case COMPRESSION_NEXT: return Samples::Grey8;
    case COMPRESSION_THUNDERSCAN: return Samples::Grey4;
    case COMPRESSION_SGILOG:
    case COMPRESSION_SGILOG24: return Samples::LogLuv;
    default: return Samples::Rgb8;
    }
}

// A JPEG of the picture's size, written by FreeImage (4:2:0, as TIFF's
// YCbCr subsampling has it by default): the strip of an old-style JPEG TIFF,
// or, progressive, of a JPEG TIFF.
std::string jpegOf(uint32_t width, uint32_t height, bool progressive = false) {
    FIBITMAP* picture = FreeImage_Allocate(static_cast<int>(width), static_cast<int>(height), 24);
    for (uint32_t y = 0; y < height; ++y) {
        BYTE* row = FreeImage_GetScanLine(picture, static_cast<int>(y));
        // Fills the colour bytes and leaves the row's padding alone. Values wrap at 256: x = 40 in
        // row 0 gives 280, stored as 24.
        for (uint32_t x = 0; x < 3 * width; ++x)
            row[x] = static_cast<BYTE>(x * 7 + y * 3);
    }
    FIMEMORY* memory = FreeImage_OpenMemory();
    FreeImage_SaveToMemory(FIF_JPEG, picture, memory, progressive ? JPEG_PROGRESSIVE : 0);
    BYTE* data = nullptr;
    DWORD size = 0;
    FreeImage_AcquireMemory(memory, &data, &size);
    // The memory stream owns `data`, so the bytes are copied before it is closed.
    std::string bytes(reinterpret_cast<const char*>(data), size);
    FreeImage_CloseMemory(memory);
    FreeImage_Unload(picture);
    return bytes;
}

// A row of the stored strip of a compression libtiff only decodes.
std::string rawRow(uint16_t compression, uint32_t width, uint32_t y) {
    switch (compression) {
    case COMPRESSION_NEXT: {
        // A literal row (FreeImage reads no 2-bit pixels, NeXT's usual).
        std::string row(1, '\0');
        // One byte a pixel after the leading 0, cut to the low byte: x + y = 10 gives 270, stored
        // as 14.
        for (uint32_t x = 0; x < width; ++x)
            row += static_cast<char>((x + y) * 0x1B);
        return row;
    }
    case COMPRESSION_THUNDERSCAN: {
        // A raw 4-bit pixel a byte.
        std::string row;
        // The top two bits mark a raw pixel, the low four hold its value: x + y = 17 gives 0xC1.
        for (uint32_t x = 0; x < width; ++x)
            row += static_cast<char>(0xC0 | ((x + y) & 0x0F));
        return row;
    }
    default: {
        // CCITT modified Huffman: a white run of 128 (10010), then of 0
        // (00110101), in whole bytes; RLE/W pads to 16 bits, which these 13
        // bits already take.
        std::string row;
        // The two bytes are 10010, 00110101 and three zero bits of padding. `y` plays no part
        // here.
        for (uint32_t x = 0; x < width; x += 128)
            row += std::string("\x91\xA8", 2);
        return row;
    }
    }
}

bool writeLibTiffPicture(TIFF* t, const LibTiffLayout& layout) {
    const Samples samples = samplesOf(layout.compression);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, layout.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, layout.height);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Comes before the JPEG, WebP, PixarLog and SGILog settings below, which libtiff knows only
    // once this tag has set up their codec.
    TIFFSetField(t, TIFFTAG_COMPRESSION, layout.compression);
    switch (samples) {
    case Samples::Rgb8:
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    {
        // The JPEGs from jpegOf hold YCbCr, so the tag has to say so; the JPEG variant is stored
        // as YCbCr too, though its rows are handed over as RGB.
        const bool ycbcr = layout.compression == COMPRESSION_OJPEG ||
                           (layout.compression == COMPRESSION_JPEG && (layout.variant || layout.progressive));
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, ycbcr ? PHOTOMETRIC_YCBCR : PHOTOMETRIC_RGB);
        break;
    }
    case Samples::Bilevel:
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        break;
    case Samples::Grey8:
    case Samples::Grey4:
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, samples == Samples::Grey8 ? 8 : 4);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        break;
    case Samples::LogLuv:
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 32);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_LOGLUV);
        TIFFSetField(t, TIFFTAG_SGILOGDATAFMT, SGILOGDATAFMT_FLOAT);
        break;
    }
    // The codec converts the RGB rows itself, and TIFFScanlineSize then counts three bytes a pixel
    // rather than subsampled data.
    if (layout.compression == COMPRESSION_JPEG && layout.variant)
        TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    if (layout.compression == COMPRESSION_WEBP && layout.variant)
        TIFFSetField(t, TIFFTAG_WEBP_LOSSLESS, 1);
    if (layout.compression == COMPRESSION_PIXARLOG)
        TIFFSetField(t, TIFFTAG_PIXARLOGDATAFMT, PIXARLOGDATAFMT_8BIT);
    // 0 asks for a single strip of the whole picture.
    const uint32_t rowsPerStrip = layout.rowsPerStrip != 0 ? layout.rowsPerStrip : layout.height;
    if (layout.tiled) {
        TIFFSetField(t, TIFFTAG_TILEWIDTH, layout.tileSide);
        TIFFSetField(t, TIFFTAG_TILELENGTH, layout.tileSide);
        // PixarLog's encoder sizes its buffer by the rows a strip, tiles or
        // not, and without them by no end: the whole picture.
        if (layout.compression == COMPRESSION_PIXARLOG)
            TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, layout.height);
    } else {
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    }

    // Compressions libtiff only decodes: their strips as they are stored.
    if (layout.compression == COMPRESSION_OJPEG || layout.progressive) {
        // One JPEG covers the whole picture, so this replaces any smaller strip height set above.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, layout.height);
        const std::string jpeg = jpegOf(layout.width, layout.height, layout.progressive);
        return TIFFWriteRawStrip(t, 0, const_cast<char*>(jpeg.data()), static_cast<tmsize_t>(jpeg.size())) >= 0;
    }
    if (layout.compression == COMPRESSION_NEXT || layout.compression == COMPRESSION_THUNDERSCAN ||
        layout.compression == COMPRESSION_CCITTRLE || layout.compression == COMPRESSION_CCITTRLEW) {
        // The last strip may be short: 10 rows at 4 a strip give rows 0-3, 4-7 and 8-9.
        for (uint32_t strip = 0; strip * rowsPerStrip < layout.height; ++strip) {
            std::string stored;
            for (uint32_t y = strip * rowsPerStrip; y < layout.height && y < (strip + 1) * rowsPerStrip; ++y)
                stored += rawRow(layout.compression, layout.width, y);
            if (TIFFWriteRawStrip(t, strip, stored.data(), static_cast<tmsize_t>(stored.size())) < 0)
                return false;
        }
        return true;
    }

    // Asked for only now, as the size follows from the tags set above.
    const tmsize_t lineBytes = TIFFScanlineSize(t);
    std::vector<uint8_t> line(static_cast<size_t>(lineBytes));
    if (layout.tiled) {
        std::vector<uint8_t> tile(static_cast<size_t>(TIFFTileSize(t)));
        for (size_t i = 0; i < tile.size(); ++i)
            tile[i] = static_cast<uint8_t>(i * 7 + i / 97);
        // Tiles at the right and bottom edges are still passed whole: a width of 100 with a side
        // of 64 takes tiles at 0 and 64, the second reaching to 128.
        for (uint32_t y = 0; y < layout.height; y += layout.tileSide)
            for (uint32_t x = 0; x < layout.width; x += layout.tileSide)
                if (TIFFWriteTile(t, tile.data(), x, y, 0, 0) < 0)
                    return false;
        return true;
    }
    for (uint32_t y = 0; y < layout.height; ++y) {
        if (samples == Samples::LogLuv) {
            std::vector<float> colour(3 * layout.width);
            // `x` counts floats, three a pixel, and the values stay from 0 to below 1.
            for (uint32_t x = 0; x < colour.size(); ++x)
                colour[x] = static_cast<float>((x + y) % 97) / 97.0f;
            std::memcpy(line.data(), colour.data(), std::min(line.size(), colour.size() * sizeof(float)));
        } else {
            // `x` counts bytes. In a bilevel row 0xF0 is four black pixels, then four white, in
            // every fifth byte, moving one byte left every 8 rows: bytes 0 and 5 in rows 0-7, 4
            // and 9 in rows 8-15.
            for (tmsize_t x = 0; x < lineBytes; ++x)
                line[static_cast<size_t>(x)] =
                    samples == Samples::Bilevel ? ((x + y / 8) % 5 == 0 ? 0xF0 : 0x00)
                                                : static_cast<uint8_t>(x * 7 + y * 3);
        }
        if (TIFFWriteScanline(t, line.data(), y, 0) < 0)
            return false;
    }
    return true;
}

}  // namespace

std::string libTiffBytes(const LibTiffLayout& layout) {
    MemoryFile file;
    {
        // The inner scope matters: closing the handle makes libtiff write out its pending data and
        // directory through writeMemory, so `file.bytes` is complete only after it.
        const TiffFile tif(TIFFClientOpen("memory", "w", &file, readMemory, writeMemory, seekMemory, closeMemory,
                                          sizeOfMemory, mapMemory, unmapMemory));
        if (!tif || !writeLibTiffPicture(tif.get(), layout))
            return {};
    }
    return file.bytes;
}
