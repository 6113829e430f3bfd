#include "item/tiff_codec_state.h"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "item/header_byte_order.h"
#include "item/image_decode_cost.h"
#include "item/jpeg_frame.h"
#include "item/tiff_directory.h"
#include "item/tiff_tags.h"

namespace {

constexpr uint16_t kOldJpeg = 6;
constexpr uint16_t kJpeg = 7;
constexpr uint16_t kPixarLog = 32909;
constexpr uint16_t kSgiLog = 34676;
constexpr uint16_t kSgiLog24 = 34677;
constexpr uint16_t kLzma = 34925;
constexpr uint16_t kZstd = 50000;
constexpr uint16_t kWebp = 50001;

// PixarLog decodes a strip into 16-bit samples first.
constexpr uint64_t kPixarLogSampleBytes = 2;
// LogLuv decodes a strip into 32-bit words a pixel first.
constexpr uint64_t kLogLuvPixelBytes = 4;
// WebP decodes straight into the strip, but a lossless picture through
// 32-bit ARGB of its own (an alpha plane through a byte a pixel), beside its
// incremental decoder's copy of the compressed strip. Measured at 1024 x
// 1024 in one strip, a lossless one peaks at 10.1 bytes a pixel.
constexpr uint64_t kWebpPixelBytes = 4;

// xz: the stream header, then a block header of at most 1 KiB naming up to
// four filters; LZMA2's dictionary from its one property byte, LZMA1's from
// its last four. liblzma allocates it whole, at least 4 KiB and in steps of
// 16 bytes.
constexpr std::array<uint8_t, 6> kXzMagic = {0xFD, '7', 'z', 'X', 'Z', 0x00};
constexpr uint64_t kXzStreamHeaderBytes = 12;
constexpr uint64_t kXzMaxBlockHeaderBytes = 1024;
constexpr uint8_t kXzCompressedSizeFlag = 0x40;
constexpr uint8_t kXzUncompressedSizeFlag = 0x80;
constexpr uint8_t kXzFilterCountBits = 0x03;
constexpr uint64_t kLzma1Filter = 0x01;
constexpr uint64_t kLzma2Filter = 0x21;
constexpr uint8_t kLzma2LargestDictionaryByte = 40;
constexpr uint64_t kLzmaSmallestDictionary = 4096;
constexpr uint64_t kLzmaDictionaryStep = 16;

// ZSTD: a frame's window, or its content size when it is one segment; the
// decoder buffers the window and a block beside it, and its input a block
// at a time, and refuses windows past 2^27 bytes.
constexpr uint32_t kZstdMagic = 0xFD2FB528;
constexpr uint32_t kZstdSkippableMagic = 0x184D2A50;
constexpr uint32_t kZstdSkippableMask = 0xFFFFFFF0;
constexpr int kZstdMaxSkippableFrames = 16;
constexpr uint64_t kZstdSmallestWindowLog = 10;
constexpr uint64_t kZstdLargestWindow = uint64_t{1} << 27;
constexpr uint64_t kZstdLargestBlock = uint64_t{128} << 10;
constexpr uint64_t kZstdWildCopyBytes = 64;

// The most each decoder can ask for a strip or tile: LZMA's largest
// dictionary (4 GiB less a byte, in steps of 16), ZSTD's largest window with
// a block and its input beside it.
constexpr uint64_t kLzmaLargestDictionary = uint64_t{1} << 32;
constexpr uint64_t kZstdLargestState = kZstdLargestWindow + 2 * kZstdLargestBlock + kZstdWildCopyBytes;

uint64_t roundUpToStep(uint64_t value, uint64_t step) {
    return (value + step - 1) / step * step;
}

// An xz number: seven bits a byte, lowest first, at most nine bytes.
std::optional<uint64_t> readXzNumber(std::span<const uint8_t> bytes, size_t& at) {
    uint64_t value = 0;
    for (unsigned i = 0; i < 9 && at < bytes.size(); ++i) {
        const uint8_t byte = bytes[at++];
        value |= uint64_t{byte & 0x7Fu} << (7 * i);
        if ((byte & 0x80) == 0)
            return value;
    }
    return std::nullopt;
}

// The dictionary liblzma allocates for the xz stream at `offset`; 0 when
// the stream does not read as one.
uint64_t xzDictionaryBytes(const ImageBytesAt& bytesAt, uint64_t offset) {
    std::array<uint8_t, kXzStreamHeaderBytes + 1> start{};
    if (!bytesAt(offset, start) || !std::equal(kXzMagic.begin(), kXzMagic.end(), start.begin()))
        return 0;
    const uint64_t headerBytes = (uint64_t{start[kXzStreamHeaderBytes]} + 1) * 4;
    if (start[kXzStreamHeaderBytes] == 0 || headerBytes > kXzMaxBlockHeaderBytes)
        return 0;
    std::vector<uint8_t> header(headerBytes);
    if (!bytesAt(offset + kXzStreamHeaderBytes, header))
        return 0;
    const uint8_t flags = header[1];
    size_t at = 2;
    // The compressed and the uncompressed size, each when present.
    for (const uint8_t sizeFlag : {kXzCompressedSizeFlag, kXzUncompressedSizeFlag})
        if ((flags & sizeFlag) != 0 && !readXzNumber(header, at))
            return 0;
    for (unsigned filter = 0; filter <= (flags & kXzFilterCountBits); ++filter) {
        const std::optional<uint64_t> id = readXzNumber(header, at);
        const std::optional<uint64_t> propertyBytes = readXzNumber(header, at);
        if (!id || !propertyBytes || *propertyBytes > header.size() - at)
            return 0;
        uint64_t dictionary = 0;
        if (*id == kLzma2Filter && *propertyBytes == 1) {
            const uint8_t d = header[at];
            if (d > kLzma2LargestDictionaryByte)
                return 0;
            dictionary = d == kLzma2LargestDictionaryByte ? UINT32_MAX : uint64_t{2u | (d & 1u)} << (d / 2 + 11);
        } else if (*id == kLzma1Filter && *propertyBytes == 5) {
            dictionary = littleEndian32(&header[at + 1]);
        }
        if (dictionary != 0)
            return roundUpToStep(std::max(dictionary, kLzmaSmallestDictionary), kLzmaDictionaryStep);
        at += *propertyBytes;
    }
    return 0;
}

// What ZSTD's decoder buffers for the frame at `offset`; 0 when the stream
// does not start with one.
uint64_t zstdWindowBytes(const ImageBytesAt& bytesAt, uint64_t offset) {
    std::array<uint8_t, 8> head{};
    for (int skipped = 0; skipped <= kZstdMaxSkippableFrames; ++skipped) {
        if (!bytesAt(offset, head))
            return 0;
        const uint32_t magic = littleEndian32(head.data());
        if ((magic & kZstdSkippableMask) == kZstdSkippableMagic) {
            offset += 8 + uint64_t{littleEndian32(&head[4])};
            continue;
        }
        if (magic != kZstdMagic)
            return 0;
        std::array<uint8_t, 14> frame{};
        if (!bytesAt(offset + 4, std::span<uint8_t>(frame.data(), 1)))
            return 0;
        const uint8_t descriptor = frame[0];
        const bool singleSegment = (descriptor & 0x20) != 0;
        const unsigned contentSizeBytes = std::array<unsigned, 4>{singleSegment ? 1u : 0u, 2, 4, 8}[descriptor >> 6];
        const unsigned dictionaryIdBytes = std::array<unsigned, 4>{0, 1, 2, 4}[descriptor & 3];
        const unsigned windowBytes = singleSegment ? 0 : 1;
        if (!bytesAt(offset + 4,
                     std::span<uint8_t>(frame.data(), 1 + windowBytes + dictionaryIdBytes + contentSizeBytes)))
            return 0;
        uint64_t contentSize = UINT64_MAX;
        if (contentSizeBytes != 0) {
            contentSize = 0;
            const uint8_t* field = &frame[1 + windowBytes + dictionaryIdBytes];
            for (unsigned i = contentSizeBytes; i-- > 0;)
                contentSize = contentSize << 8 | field[i];
            if (contentSizeBytes == 2)
                contentSize += 256;
        }
        uint64_t window = contentSize;
        if (!singleSegment) {
            const uint64_t base = uint64_t{1} << (kZstdSmallestWindowLog + (frame[1] >> 3));
            window = base + base / 8 * (frame[1] & 7u);
        }
        if (window > kZstdLargestWindow)
            return 0;
        const uint64_t block = std::min(window, kZstdLargestBlock);
        return block + std::min(window + block + kZstdWildCopyBytes, contentSize);
    }
    return 0;
}

// The largest of what the streams of the strips or tiles ask, each
// decoded in turn with its state made anew or grown; past
// kMaxInspectedTiffChunks of them, `most` (what the codec can ask at most)
// stands for the rest. 0 when the offsets cannot be read (the decoder then
// fails first).
uint64_t largestOverChunks(const TiffDirectory& directory, uint16_t offsetsTag, uint64_t most,
                           const std::function<uint64_t(uint64_t)>& stateAt) {
    const std::optional<std::vector<uint64_t>> offsets = directory.numbers(offsetsTag, kMaxInspectedTiffChunks);
    if (!offsets)
        return 0;
    uint64_t largest = directory.count(offsetsTag) > kMaxInspectedTiffChunks ? most : 0;
    for (const uint64_t at : *offsets) {
        if (largest >= most)
            break;
        largest = std::max(largest, stateAt(at));
    }
    return largest;
}

}  // namespace

uint64_t tiffCodecStateBytes(const ImageBytesAt& bytesAt, uint64_t largestChunkBytes) {
    const std::optional<TiffDirectory> directory = TiffDirectory::read(bytesAt);
    if (!directory)
        return 0;
    const uint64_t compression = directory->first(kTiffCompressionTag).value_or(1);
    const bool tiled = directory->has(kTiffTileWidthTag);
    // The pixels and samples of the largest strip or tile.
    const uint64_t width = directory->first(kTiffImageWidthTag).value_or(0);
    const uint64_t height = directory->first(kTiffImageLengthTag).value_or(0);
    const uint64_t rowsPerStrip = std::min(height, directory->first(kTiffRowsPerStripTag).value_or(height));
    const uint64_t chunkWidth = tiled ? directory->first(kTiffTileWidthTag).value_or(0) : width;
    const uint64_t chunkHeight = tiled ? directory->first(kTiffTileLengthTag).value_or(0) : rowsPerStrip;
    const uint64_t chunkPixels = saturatingMultiply(chunkWidth, chunkHeight);
    const uint64_t samples = directory->first(kTiffPlanarConfigTag).value_or(1) == kTiffSeparatePlanes
                                 ? 1
                                 : std::max<uint64_t>(directory->first(kTiffSamplesPerPixelTag).value_or(1), 1);
    const uint16_t offsetsTag = tiled ? kTiffTileOffsetsTag : kTiffStripOffsetsTag;
    switch (compression) {
    case kLzma:
        return largestOverChunks(*directory, offsetsTag, kLzmaLargestDictionary,
                                 [&bytesAt](uint64_t at) { return xzDictionaryBytes(bytesAt, at); });
    case kZstd:
        return largestOverChunks(*directory, offsetsTag, kZstdLargestState,
                                 [&bytesAt](uint64_t at) { return zstdWindowBytes(bytesAt, at); });
    case kWebp: return saturatingAdd(saturatingMultiply(chunkPixels, kWebpPixelBytes), largestChunkBytes);
    case kPixarLog:
        // Its buffer is a strip of the picture's whole width, tiled or not,
        // and a pixel more.
        return saturatingAdd(
            saturatingMultiply(saturatingMultiply(width, rowsPerStrip), samples * kPixarLogSampleBytes),
            samples * kPixarLogSampleBytes);
    case kSgiLog:
    case kSgiLog24: return saturatingMultiply(chunkPixels, kLogLuvPixelBytes);
    case kJpeg:
    case kOldJpeg: {
        const auto coefficientsAt = [&bytesAt, chunkWidth, chunkHeight](uint64_t at) {
            const std::optional<JpegFrame> frame = readJpegFrame(
                [&bytesAt, at](uint64_t from, std::span<uint8_t> bytes) { return bytesAt(at + from, bytes); });
            return frame ? bufferedCoefficientBytes(*frame, chunkWidth, chunkHeight) : 0;
        };
        // Old JPEG may keep one stream for the whole picture.
        if (compression == kOldJpeg)
            if (const std::optional<uint64_t> stream = directory->first(kTiffJpegInterchangeFormatTag))
                return coefficientsAt(*stream);
        // At most every component of the strip or tile full size.
        const JpegFrame worst{static_cast<uint32_t>(std::min<uint64_t>(samples, UINT16_MAX)) * kJpegFullSizeComponent,
                              true};
        return largestOverChunks(*directory, offsetsTag, bufferedCoefficientBytes(worst, chunkWidth, chunkHeight),
                                 coefficientsAt);
    }
    default: return 0;
    }
}
