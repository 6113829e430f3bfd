// Writes a small picture in each format FreeImage saves, through the same
// codec libraries the fuzzing target decodes with, a WebP of each kind of
// chunk through libwebp itself and a TIFF in each compression libtiff is
// built with (FreeImage saves only some): the seeds of the formats that
// bench/fuzz/make_seeds.py does not write by hand.
//   make_seeds FOLDER
#include <FreeImage.h>
#include <tiffio.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// JPEG 2000's encoder needs 32 pixels for its default six resolutions.
constexpr unsigned kSide = 32;

// A colour gradient, so that every codec has something to predict and
// compress.
FIBITMAP* gradient() {
    FIBITMAP* bitmap = FreeImage_Allocate(kSide, kSide, 24);
    for (unsigned y = 0; y < kSide; ++y) {
        BYTE* row = FreeImage_GetScanLine(bitmap, static_cast<int>(y));
        for (unsigned x = 0; x < kSide; ++x) {
            row[x * 3 + FI_RGBA_RED] = static_cast<BYTE>(x * 8);
            row[x * 3 + FI_RGBA_GREEN] = static_cast<BYTE>(y * 8);
            row[x * 3 + FI_RGBA_BLUE] = static_cast<BYTE>((x + y) * 4);
        }
    }
    return bitmap;
}

// The picture in a depth and type the codec saves: as it is, at 8 bits,
// as floating-point colour or as 16-bit grey.
FIBITMAP* savable(FREE_IMAGE_FORMAT format, FIBITMAP* colour) {
    if (FreeImage_FIFSupportsExportType(format, FIT_BITMAP) && FreeImage_FIFSupportsExportBPP(format, 24))
        return FreeImage_Clone(colour);
    if (FreeImage_FIFSupportsExportType(format, FIT_BITMAP) && FreeImage_FIFSupportsExportBPP(format, 8))
        return FreeImage_ColorQuantize(colour, FIQ_WUQUANT);
    if (FreeImage_FIFSupportsExportType(format, FIT_BITMAP) && FreeImage_FIFSupportsExportBPP(format, 1))
        return FreeImage_Threshold(colour, 128);
    if (FreeImage_FIFSupportsExportType(format, FIT_RGBF))
        return FreeImage_ConvertToRGBF(colour);
    if (FreeImage_FIFSupportsExportType(format, FIT_FLOAT))
        return FreeImage_ConvertToFloat(colour);
    return nullptr;
}

// The gradient as RGBA, its alpha falling to the right.
std::vector<uint8_t> gradientRgba() {
    std::vector<uint8_t> rgba(kSide * kSide * 4);
    for (unsigned y = 0; y < kSide; ++y) {
        for (unsigned x = 0; x < kSide; ++x) {
            uint8_t* pixel = &rgba[(y * kSide + x) * 4];
            pixel[0] = static_cast<uint8_t>(x * 8);
            pixel[1] = static_cast<uint8_t>(y * 8);
            pixel[2] = static_cast<uint8_t>((x + y) * 4);
            pixel[3] = static_cast<uint8_t>(255 - x * 6);
        }
    }
    return rgba;
}

bool writeFile(const std::string& path, const uint8_t* bytes, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool whole = std::fwrite(bytes, 1, size, file) == size;
    return std::fclose(file) == 0 && whole;
}

// A lossy picture with alpha: VP8X, ALPH and VP8 chunks.
bool lossyWithAlpha(const std::vector<uint8_t>& rgba, WebPData* out) {
    uint8_t* bytes = nullptr;
    out->size = WebPEncodeRGBA(rgba.data(), kSide, kSide, kSide * 4, 75, &bytes);
    out->bytes = bytes;
    return out->size != 0;
}

// The lossy picture with ICC profile, EXIF and XMP chunks beside it.
bool withMetadata(const WebPData& image, WebPData* out) {
    WebPMux* mux = WebPMuxNew();
    static const uint8_t kProfile[] = "seed profile";
    static const uint8_t kExif[] = "II*\0\x08\0\0\0\0\0\0\0\0\0";
    static const uint8_t kXmp[] = "<x:xmpmeta xmlns:x='adobe:ns:meta/'></x:xmpmeta>";
    const WebPData profile{kProfile, sizeof kProfile - 1};
    const WebPData exif{kExif, sizeof kExif - 1};
    const WebPData xmp{kXmp, sizeof kXmp - 1};
    const bool made = mux != nullptr && WebPMuxSetImage(mux, &image, 1) == WEBP_MUX_OK &&
                      WebPMuxSetChunk(mux, "ICCP", &profile, 1) == WEBP_MUX_OK &&
                      WebPMuxSetChunk(mux, "EXIF", &exif, 1) == WEBP_MUX_OK &&
                      WebPMuxSetChunk(mux, "XMP ", &xmp, 1) == WEBP_MUX_OK && WebPMuxAssemble(mux, out) == WEBP_MUX_OK;
    WebPMuxDelete(mux);
    return made;
}

// Two frames: ANIM and ANMF chunks, the second frame lossless.
bool animation(const std::vector<uint8_t>& rgba, WebPData* out) {
    WebPAnimEncoderOptions options;
    WebPConfig config;
    if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&config))
        return false;
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(kSide, kSide, &options);
    WebPPicture frame;
    bool made = encoder != nullptr && WebPPictureInit(&frame);
    if (made) {
        frame.width = kSide;
        frame.height = kSide;
        frame.use_argb = 1;
        made = WebPPictureImportRGBA(&frame, rgba.data(), kSide * 4) &&
               WebPAnimEncoderAdd(encoder, &frame, 0, &config);
        config.lossless = 1;
        made = made && WebPPictureImportRGBX(&frame, rgba.data(), kSide * 4) &&
               WebPAnimEncoderAdd(encoder, &frame, 100, &config) &&
               WebPAnimEncoderAdd(encoder, nullptr, 200, nullptr) && WebPAnimEncoderAssemble(encoder, out);
        WebPPictureFree(&frame);
    }
    WebPAnimEncoderDelete(encoder);
    return made;
}

// A WebP of each kind of chunk, beside the lossy VP8 one FreeImage saves.
int saveWebpKinds(const std::string& folder) {
    const std::vector<uint8_t> rgba = gradientRgba();
    int written = 0;
    uint8_t* lossless = nullptr;
    const size_t losslessSize = WebPEncodeLosslessRGBA(rgba.data(), kSide, kSide, kSide * 4, &lossless);
    written += losslessSize != 0 && writeFile(folder + "/webp-lossless.webp", lossless, losslessSize);
    WebPFree(lossless);
    WebPData alpha{nullptr, 0};
    if (lossyWithAlpha(rgba, &alpha)) {
        written += writeFile(folder + "/webp-alpha.webp", alpha.bytes, alpha.size);
        WebPData extended{nullptr, 0};
        if (withMetadata(alpha, &extended))
            written += writeFile(folder + "/webp-metadata.webp", extended.bytes, extended.size);
        WebPDataClear(&extended);
    }
    WebPFree(const_cast<uint8_t*>(alpha.bytes));
    WebPData animated{nullptr, 0};
    if (animation(rgba, &animated))
        written += writeFile(folder + "/webp-animated.webp", animated.bytes, animated.size);
    WebPDataClear(&animated);
    return written;
}

// libtiff's client procedures over a C file: FreeImage replaces TIFFOpen
// with one that opens nothing.
tmsize_t readFile(thandle_t file, void* data, tmsize_t size) {
    return static_cast<tmsize_t>(std::fread(data, 1, static_cast<size_t>(size), static_cast<FILE*>(file)));
}

tmsize_t writeToFile(thandle_t file, void* data, tmsize_t size) {
    return static_cast<tmsize_t>(std::fwrite(data, 1, static_cast<size_t>(size), static_cast<FILE*>(file)));
}

toff_t seekFile(thandle_t file, toff_t offset, int whence) {
    auto* stream = static_cast<FILE*>(file);
    if (std::fseek(stream, static_cast<long>(offset), whence) != 0)
        return static_cast<toff_t>(-1);
    return static_cast<toff_t>(std::ftell(stream));
}

int closeFile(thandle_t) {
    return 0;
}

toff_t sizeOfFile(thandle_t file) {
    auto* stream = static_cast<FILE*>(file);
    const long at = std::ftell(stream);
    std::fseek(stream, 0, SEEK_END);
    const long size = std::ftell(stream);
    std::fseek(stream, at, SEEK_SET);
    return static_cast<toff_t>(size);
}

int mapFile(thandle_t, void**, toff_t*) {
    return 0;
}

void unmapFile(thandle_t, void*, toff_t) {}

// The gradient (its RGBA form, alpha dropped) as an RGB TIFF in one
// compression, in strips of 8 rows.
bool saveTiff(const std::string& path, uint16_t compression, const std::vector<uint8_t>& rgba) {
    FILE* file = std::fopen(path.c_str(), "w+b");
    if (file == nullptr)
        return false;
    TIFF* tiff = TIFFClientOpen(path.c_str(), "w", file, readFile, writeToFile, seekFile, closeFile, sizeOfFile,
                                mapFile, unmapFile);
    if (tiff == nullptr) {
        std::fclose(file);
        std::remove(path.c_str());
        return false;
    }
    constexpr uint32_t kRowsPerStrip = 8;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kSide);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kSide);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, kRowsPerStrip);
    // A compression libtiff is not built with is refused here.
    bool written = TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression) == 1;
    std::vector<uint8_t> row(kSide * 3);
    for (uint32_t y = 0; y < kSide && written; ++y) {
        for (uint32_t x = 0; x < kSide; ++x)
            std::copy_n(&rgba[(y * kSide + x) * 4], 3, &row[x * 3]);
        written = TIFFWriteScanline(tiff, row.data(), y, 0) == 1;
    }
    TIFFClose(tiff);
    std::fclose(file);
    if (!written)
        std::remove(path.c_str());
    return written;
}

// A TIFF in each compression libtiff here encodes, LZMA's and ZSTD's among
// them.
int saveTiffCompressions(const std::string& folder) {
    struct Compression {
        uint16_t code;
        const char* name;
    };
    const Compression compressions[] = {
        {COMPRESSION_LZW, "lzw"},         {COMPRESSION_ADOBE_DEFLATE, "deflate"},
        {COMPRESSION_PACKBITS, "packbits"}, {COMPRESSION_JPEG, "jpeg"},
        {COMPRESSION_LZMA, "lzma"},       {COMPRESSION_ZSTD, "zstd"},
        {COMPRESSION_WEBP, "webp"},       {COMPRESSION_PIXARLOG, "pixarlog"},
    };
    const std::vector<uint8_t> rgba = gradientRgba();
    int written = 0;
    for (const Compression& c : compressions)
        written += saveTiff(folder + "/tiff-" + c.name + ".tif", c.code, rgba);
    return written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds FOLDER\n");
        return 2;
    }
    FreeImage_Initialise(TRUE);
    FIBITMAP* colour = gradient();
    int written = 0;
    for (int i = 0; i < FreeImage_GetFIFCount(); ++i) {
        const auto format = static_cast<FREE_IMAGE_FORMAT>(i);
        if (!FreeImage_FIFSupportsWriting(format))
            continue;
        FIBITMAP* picture = savable(format, colour);
        if (picture == nullptr)
            continue;
        const std::string path = std::string(argv[1]) + "/saved." + FreeImage_GetFormatFromFIF(format);
        if (FreeImage_Save(format, picture, path.c_str(), 0))
            ++written;
        else
            std::remove(path.c_str());
        FreeImage_Unload(picture);
    }
    FreeImage_Unload(colour);
    FreeImage_DeInitialise();
    const int webp = saveWebpKinds(argv[1]);
    const int tiffs = saveTiffCompressions(argv[1]);
    std::printf("%d pictures saved, %d WebP of other kinds and %d TIFF compressions\n", written, webp, tiffs);
    return 0;
}
