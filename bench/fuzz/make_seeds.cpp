// Writes a small picture in each format FreeImage saves, through the same
// codec libraries the fuzzing target decodes with: the seeds of the formats
// that bench/fuzz/make_seeds.py does not write by hand.
//   make_seeds FOLDER
#include <FreeImage.h>

#include <cstdio>
#include <string>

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
    std::printf("%d pictures saved\n", written);
    return 0;
}
