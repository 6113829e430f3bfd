// The pictures the fuzzing of the picture path reported (bench/fuzz-images.sh),
// kept in tests/item/fuzz_cases: each is told, its header read, decoded and
// drawn as the program takes a side, and ends with the verdict it has now,
// without a crash, and a decode that gives no picture leaves nothing of its
// allowance allocated.
#include <windows.h>

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "item/drawable_image.h"
#include "item/image_decode_cost.h"
#include "item/image_library.h"
#include "item/image_reader.h"
#include "item/image_source.h"
#include "support/temp_folder.h"
#include "util/kernel_handle.h"
#include "util/memory_allowance.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempFolder;
using testing_support::write_file;

const fs::path kFuzzCases = fs::path(CORVANTA_FUZZ_CASES);

enum class Verdict {
    NotAnImage,     // no codec claims it, or its header does not load
    Undecodable,    // the decoder gives up on it
    OverAllowance,  // its decoder asked for more than its header accounts for
    NotDrawn,       // decoded, but no copy to draw was made of it
    Decoded,        // and drawn
};

const char* nameOf(Verdict verdict) {
    switch (verdict) {
    case Verdict::NotAnImage: return "not an image";
    case Verdict::Undecodable: return "undecodable";
    case Verdict::OverAllowance: return "over its allowance";
    case Verdict::NotDrawn: return "decoded, not drawn";
    case Verdict::Decoded: return "decoded and drawn";
    }
    return "?";
}

// About a comparison pane, which the drawn copy is scaled to fit.
constexpr double kPaneWidth = 640;
constexpr double kPaneHeight = 480;

// What a decode left of its allowance once its result was kept or dropped.
class KeepsWhatIsAllocated : public DecodeAllowanceWatch {
public:
    void starting(MemoryAllowance&) override {}
    void ended(const MemoryAllowance& allowance) override { inUse = allowance.inUse(); }
    uint64_t inUse = 0;
};

// As the program takes a side: told, measured, decoded within the bound and
// drawn at a pane's size. `leftAllocated` is what a decode that gave no
// picture left allocated.
Verdict verdictOf(const fs::path& path, uint64_t& leftAllocated) {
    leftAllocated = 0;
    ImageSource source(path, ImageSource::Sharing::NoOtherWriter);
    const std::optional<ImageHeader> header = source.header();
    if (!header)
        return Verdict::NotAnImage;
    clearImageMessage();
    KeepsWhatIsAllocated watch;
    const ImageSource::Decoded decoded = source.decode(std::nullopt, &watch);
    if (!decoded.bitmap)
        leftAllocated = watch.inUse;
    if (decoded.metAllowance)
        return Verdict::OverAllowance;
    if (!decoded.bitmap)
        return Verdict::Undecodable;
    const double width = FreeImage_GetWidth(decoded.bitmap.get());
    const double height = FreeImage_GetHeight(decoded.bitmap.get());
    const double scale = std::min({1.0, kPaneWidth / width, kPaneHeight / height});
    const FreeImageBitmap drawn =
        makeDrawableCopy(decoded.bitmap.get(), std::max(1, static_cast<int32_t>(width * scale)),
                         std::max(1, static_cast<int32_t>(height * scale)));
    return drawn ? Verdict::Decoded : Verdict::NotDrawn;
}

struct FuzzCase {
    const char* file;
    Verdict verdict;
};

void PrintTo(const FuzzCase& c, std::ostream* out) {
    *out << c.file;
}

// Each named for the library and the site its report came from.
const FuzzCase kKept[] = {
    // A data window far from the origin: the frame buffer's base lies before
    // the bitmap, as OpenEXR expects.
    {"freeimage-exr-window-origin.exr", Verdict::Decoded},
    // Floating-point samples that are NaN: tone-mapped when drawn, or, as
    // one channel of doubles, scaled to grey.
    {"freeimage-tiff-float-nan.tif", Verdict::Decoded},
    {"freeimage-tiff-double-nan.tif", Verdict::Decoded},
    // An SGI picture stored verbatim, which has no row offsets.
    {"freeimage-sgi-verbatim-row-offsets.sgi", Verdict::Decoded},
    // Coefficients whose Huffman code shifts a negative number.
    {"jxrlib-negative-shift.jxr", Verdict::Decoded},
    // Run-length rows whose counts the file ends before: a copy of a
    // negative length; the rows it does not give are black.
    {"freeimage-psd-rle-negative-copy.psd", Verdict::Decoded},
    // No samples-per-pixel tag: one grey sample a pixel, not grey and alpha
    // read two at a time past the strip.
    {"freeimage-tiff-grey-alpha-strip-overread.tif", Verdict::Decoded},
    // A pixel row shorter than the picture's width, read past its end.
    {"freeimage-xpm-short-pixel-row.xpm", Verdict::Undecodable},
    // A colour string shorter than its characters a pixel, lost when the
    // header was read: no picture.
    {"freeimage-xpm-short-colour-leaks.xpm", Verdict::NotAnImage},
    // Damaged data after the bitmap was made, which the error lost.
    {"freeimage-png-error-leaks-bitmap.png", Verdict::Undecodable},
    // 414 bytes that claim 5,152 x 10,240 uncompressed pixels: read to the
    // file's end, once, and black past it.
    {"freeimage-targa-reads-past-end.tga", Verdict::Decoded},
    // Header numbers past an int, which overflowed as they were read: no
    // picture has a side that long.
    {"freeimage-pnm-width-past-int.pgm", Verdict::NotAnImage},
    {"freeimage-pfm-width-past-int.pfm", Verdict::NotAnImage},
    // An LZW code size of 40 bits: a shift past the word.
    {"freeimage-gif-code-size-shift.gif", Verdict::Undecodable},
    // A colour name ending in a space, looked past its end for a second word.
    {"freeimage-xpm-colour-name-trailing-space.xpm", Verdict::Decoded},
    // The codec's signature with no zero after it, which a search read past.
    {"jxrlib-signature-unterminated.jxr", Verdict::Decoded},
    // An orientation past the eight there are, which only an assertion
    // checked: the program ended.
    {"jxrlib-orientation-past-range.jxr", Verdict::NotAnImage},
    // A descriptive text field given as numbers, a type the reader asserted
    // never came, and the program ended: the field is left out.
    {"jxrlib-metadata-type-unhandled.jxr", Verdict::Decoded},
    // A resolution that is no number, converted to the bitmap's as it came.
    {"jxrlib-resolution-not-a-number.jxr", Verdict::Decoded},
    // A TIFF whose subfile type is a rational over zero, converted to an int
    // by the raw decoder's identification.
    {"libraw-tiff-subfile-type-infinite.tif", Verdict::Decoded},
    // 16-bit samples past the picture's maximum, whose scaling overflowed a
    // word: taken as the maximum.
    {"freeimage-pnm-sample-past-maximum.ppm", Verdict::Decoded},
    // A resolution past what the bitmap's field holds, and then separate
    // planes of fewer than 8 bits a sample, which the reader for such
    // planes stepped through by no bytes at a time.
    {"freeimage-tiff-resolution-past-field.tif", Verdict::Undecodable},
    // Separate planes of more bytes a sample than the bitmap made for the
    // picture has a pixel: written past its last row.
    {"freeimage-tiff-planes-past-pixels.tif", Verdict::Decoded},
    // An EXIF text field shorter than the count its tag is defined with,
    // in a picture whose data is damaged.
    {"freeimage-tiff-ascii-field-past-string.tif", Verdict::Undecodable},
    // A line longer than the raw decoder's line buffer, given to it with no
    // zero at its end, which it searched past.
    {"freeimage-raw-line-without-end.bin", Verdict::NotAnImage},
    // 1,005 bytes that claim 4 million x 9 raw pixels, read sample by
    // sample to the claimed end: read to the file's end, black past it.
    {"freeimage-pnm-raw-cut-short.ppm", Verdict::Decoded},
    // A PCX whose plane lines are shorter than its width, read past them.
    {"freeimage-pcx-line-shorter-than-width.pcx", Verdict::Undecodable},
    // An EXIF rational past what a LONG holds, converted as it came.
    {"freeimage-tiff-rational-past-long.tif", Verdict::Decoded},
    // JPEG XR streams whose header the container disagrees with, or which
    // name what the codec has no table entry for, ended the program: an
    // internal colour format of no channels left the macroblock buffers
    // unmade (a write through null); a bit depth past the channel table
    // (a division by zero); a colour format past the last (an assertion).
    {"jxrlib-null-macroblock-buffer.jxr", Verdict::NotAnImage},
    {"jxrlib-channel-table-divide-by-zero.jxr", Verdict::NotAnImage},
    {"jxrlib-output-row-assertion.jxr", Verdict::NotAnImage},
    // A container saying 8-bit grey over a stream of colour: the decoder
    // wrote three bytes a pixel into a bitmap of one, past its end.
    {"jxrlib-write-past-bitmap.jxr", Verdict::NotAnImage},
    // A stream with an alpha plane in a container without alpha: its pixels
    // do not fit the bitmap's, and it is refused before the decoder is made.
    {"jxrlib-leak-on-refusal.jxr", Verdict::Undecodable},
    // The same in a container with alpha, decoded up to its damage: the
    // alpha plane's decoder, and the offset tables it made again over the
    // picture's, were never freed.
    {"jxrlib-alpha-plane-not-freed.jxr", Verdict::Undecodable},
    // A negative resolution, converted to an unsigned one: no resolution.
    {"freeimage-psd-negative-resolution.psd", Verdict::Decoded},
    // A colour gray224, past the 100 per cent that fit a byte: no colour,
    // and no picture.
    {"freeimage-xpm-grey-over-100.xpm", Verdict::NotAnImage},
    // A picture one pixel wide read into a bitmap of another pixel size,
    // stepped through over the bitmap's whole pitch: read past its line.
    {"freeimage-tiff-line-past-pixels.tif", Verdict::Decoded},
    // A 1-bit fax page 133,525 wide in 32 KB, which was widened to a full-size
    // 32-bit copy (1.8 GB at the 3,369 rows found) before it was shrunk to
    // the pane: scaled as grey. Its header claims 1,000 rows, so that the
    // fuzzing's replay under the sanitizers draws it within its time.
    {"freeimage-tiff-fax-page-drawn-full-size.tif", Verdict::Decoded},
    // A descriptive tag given twice, whose first value's copy was lost, in
    // a directory the reading of which then refuses the file.
    {"jxrlib-descriptive-tag-given-twice.jxr", Verdict::NotAnImage},
    // Floating-point samples of an exponent past the word, shifted by it.
    {"jxrlib-float-shift-past-word.jxr", Verdict::NotAnImage},
    // A mosaic of fewer than three colours whose pattern names a fourth,
    // which AHD indexed its three colours with: no picture of three colours.
    {"libraw-ahd-mosaic-colour-past-three.tif", Verdict::Undecodable},
    // Neighbouring chroma far enough apart that AHD's squared difference
    // passed an int.
    {"libraw-ahd-homogeneity-square-past-int.tif", Verdict::Decoded},
    // A colour multiplier that made a scaled sample past an int.
    {"libraw-scale-multiplier-past-int.tif", Verdict::Decoded},
    // A lossless JPEG difference of no bits: a shift by -1.
    {"libraw-ljpeg-difference-of-no-bits.tif", Verdict::Decoded},
    // A CFA pattern of colours its colour table never named, read from the
    // table as it lay on the stack: the mosaic changed from run to run. One
    // colour: no picture of three.
    {"libraw-cfa-colours-never-read.tif", Verdict::Undecodable},
    // A Kodak thumbnail larger than the main picture, read into a buffer
    // made for the main picture's pixels.
    {"libraw-kodak-thumbnail-past-picture.tif", Verdict::Decoded},
    // An EXIF float whose continued fraction's terms multiply past a LONG.
    {"freeimage-exif-rational-terms-past-long.tif", Verdict::Decoded},
    // A BlackLevelDeltaV added to a BlackLevel near 2^32 in floating point,
    // converted back to an unsigned past its range.
    {"libraw-black-level-past-unsigned.dng", Verdict::Decoded},
};

class FuzzCaseTest : public testing::TestWithParam<FuzzCase> {};

TEST_P(FuzzCaseTest, EndsWithItsVerdict) {
    const FuzzCase& c = GetParam();
    const fs::path path = kFuzzCases / c.file;
    ASSERT_TRUE(fs::is_regular_file(path)) << path;
    uint64_t leftAllocated = 0;
    const Verdict verdict = verdictOf(path, leftAllocated);
    EXPECT_EQ(nameOf(verdict), std::string(nameOf(c.verdict))) << c.file << ": " << lastImageMessage();
    EXPECT_EQ(leftAllocated, 0u) << "the decoder lost what it allocated";
}

// Decoded as the program decodes it, within what its header counts, and its
// picture freed again: nothing its decoder allocated is left (a decoder of a
// JPEG XR's alpha plane was, each time).
TEST_P(FuzzCaseTest, LeavesNothingAllocatedOnceItsPictureIsFreed) {
    initImageLibrary();
    const fs::path path = kFuzzCases / GetParam().file;
    const std::optional<ImageHeader> header = imageFileHeader(path);
    if (!header || !isDecodable(*header))
        return;
    const FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file);
    ImageReader reader(file.get());
    FreeImageIO io = ImageReader::io();
    const FREE_IMAGE_FORMAT format = FreeImage_GetFileTypeFromHandle(&io, &reader, 0);
    reader.seek(0, SEEK_SET);
    MemoryAllowance allowance(header->decoderBytes);
    FIBITMAP* bitmap = nullptr;
    {
        const MemoryAllowanceScope scope(allowance);
        try {
            bitmap = FreeImage_LoadFromHandle(format, &io, &reader, 0);
        } catch (const std::bad_alloc&) {
            bitmap = nullptr;
        }
    }
    FreeImage_Unload(bitmap);
    EXPECT_EQ(allowance.inUse(), 0u) << "the decoder lost what it allocated";
}

INSTANTIATE_TEST_SUITE_P(Kept, FuzzCaseTest, testing::ValuesIn(kKept));

// What the undefined conversions of two kept cases now give. A PSD's
// resolution of -185 pixels an inch, converted to unsigned, was some 4
// billion dots a metre: it is none. An XPM colour grey150, 382 per cent of
// a byte, came out as whatever the conversion left: it is no colour, and the
// file is no picture; grey100 is white (FreeImage's 2.55 x 100 comes out a
// hair short of 255, and 254 it is).
TEST(FuzzCaseValues, ANegativeResolutionIsNoneAndAGreyPastAHundredPerCentNoColour) {
    initImageLibrary();
    {
        ImageSource source(kFuzzCases / "freeimage-psd-negative-resolution.psd", ImageSource::Sharing::NoOtherWriter);
        const ImageSource::Decoded decoded = source.decode();
        ASSERT_TRUE(decoded.bitmap) << lastImageMessage();
        EXPECT_EQ(FreeImage_GetDotsPerMeterX(decoded.bitmap.get()), 2835u);  // 72 an inch
        EXPECT_EQ(FreeImage_GetDotsPerMeterY(decoded.bitmap.get()), 0u);
    }
    TempFolder folder;
    for (const auto& [grey, white] : {std::pair{"grey100", true}, std::pair{"grey150", false}}) {
        SCOPED_TRACE(grey);
        const fs::path path = folder.path() / (std::string(grey) + ".xpm");
        write_file(path, std::string("/* XPM */\nstatic char *g[] = {\n\"2 1 2 1\",\n\"a c black\",\n\"b c ") +
                             grey + "\",\n\"ab\"\n};\n");
        ImageSource source(path, ImageSource::Sharing::NoOtherWriter);
        clearImageMessage();
        ASSERT_EQ(static_cast<bool>(source.header()), white) << lastImageMessage();
        if (!white) {
            EXPECT_NE(lastImageMessage().find("Unknown color name"), std::string::npos) << lastImageMessage();
            continue;
        }
        const ImageSource::Decoded decoded = source.decode();
        ASSERT_TRUE(decoded.bitmap) << lastImageMessage();
        BYTE index = 0;
        ASSERT_TRUE(FreeImage_GetPixelIndex(decoded.bitmap.get(), 1, 0, &index));
        const RGBQUAD colour = FreeImage_GetPalette(decoded.bitmap.get())[index];
        EXPECT_EQ(colour.rgbRed, 254);
    }
}

// Every file of the folder is in the table: a case kept is a case run.
TEST(FuzzCases, EveryKeptFileIsInTheTable) {
    for (const fs::directory_entry& entry : fs::directory_iterator(kFuzzCases)) {
        if (!entry.is_regular_file() || entry.path().extension() == ".md")
            continue;
        const std::string name = entry.path().filename().string();
        bool listed = false;
        for (const FuzzCase& c : kKept)
            listed = listed || name == c.file;
        EXPECT_TRUE(listed) << name;
    }
}

}  // namespace
