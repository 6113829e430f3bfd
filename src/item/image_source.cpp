#include "item/image_source.h"

#include <windows.h>

#include <FreeImage.h>
#include <fmt/format.h>

#include <cstdio>
#include <memory>
#include <new>
#include <span>

#include "file/long_path.h"
#include "item/codec_buffers.h"
#include "item/drawable_image.h"
#include "item/exr_header.h"
#include "item/image_header_reader.h"
#include "item/image_library.h"
#include "item/image_reader.h"
#include "util/memory_allowance.h"
#include "util/str.h"
#include "util/windows_error.h"

namespace {

// Codecs whose headers are read here: those that cannot load one alone, and
// WebP's, which reads the whole file into memory to load one.
std::optional<HeaderFormat> headerReadHere(FREE_IMAGE_FORMAT format) {
    switch (format) {
    case FIF_GIF: return HeaderFormat::Gif;
    case FIF_DDS: return HeaderFormat::Dds;
    case FIF_SGI: return HeaderFormat::Sgi;
    case FIF_KOALA: return HeaderFormat::Koala;
    case FIF_WEBP: return HeaderFormat::Webp;
    default: return std::nullopt;
    }
}

// Runs a codec's call with every allocation it makes charged to
// `allowance`, and gives what the call made, or `refused` when an allocation
// was refused: the codec may have thrown for it, or gone on without it and
// made something short of it, and only a whole result is used.
template <class Result, class Call>
Result callWithin(MemoryAllowance& allowance, Result refused, const Call& call) {
    try {
        const MemoryAllowanceScope scope(allowance);
        Result made = call();
        if (!allowance.refused())
            return made;
    } catch (const std::bad_alloc&) {
    }
    return refused;
}

// The JPEG 2000 codecs load a header alone when asked, though they do not
// say so.
bool codecLoadsHeader(FREE_IMAGE_FORMAT format) {
    return FreeImage_FIFSupportsNoPixels(format) || format == FIF_J2K || format == FIF_JP2;
}

// Throws WindowsError with the system's code when the file cannot be opened.
FileHandle openImageFile(const std::filesystem::path& path, ImageSource::Sharing sharing) {
    initImageLibrary();
    const DWORD share = sharing == ImageSource::Sharing::NoOtherWriter
                            ? FILE_SHARE_READ | FILE_SHARE_DELETE
                            : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    FileHandle file(CreateFileW(toExtendedLengthPath(path.wstring()).c_str(), GENERIC_READ, share, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        throw WindowsError::fromLastError(fmt::format("cannot read image '{}'", str::path_to_utf8(path.filename())));
    return file;
}

}  // namespace

ImageSource::ImageSource(const std::filesystem::path& path, Sharing sharing)
    : file_(openImageFile(path, sharing)), reader_(std::make_unique<ImageReader>(file_.get())) {
    FreeImageIO io = ImageReader::io();
    if (!rewind())
        return;
    // The thread's message buffer is made at its first use: before any
    // allowance, which it would outlive.
    clearImageMessage();
    // Telling the format runs each codec's check, some of which read much
    // of the file (LibRaw's): within what a header may take.
    MemoryAllowance telling(kMaxImageHeaderBytes);
    format_ = callWithin(telling, FIF_UNKNOWN, [&] { return FreeImage_GetFileTypeFromHandle(&io, reader_.get(), 0); });
}

ImageSource::~ImageSource() = default;

bool ImageSource::recognised() const {
    return format_ != FIF_UNKNOWN;
}

std::string ImageSource::formatName() const {
    const char* name = recognised() ? FreeImage_GetFormatFromFIF(static_cast<FREE_IMAGE_FORMAT>(format_)) : nullptr;
    return name != nullptr ? name : "";
}

bool ImageSource::rewind() {
    return reader_->seek(0, SEEK_SET);
}

std::optional<ImageHeader> ImageSource::header() {
    if (header_)
        return *header_;
    header_.emplace();
    if (!recognised())
        return std::nullopt;
    const auto format = static_cast<FREE_IMAGE_FORMAT>(format_);
    ImageReader& reader = *reader_;
    const ImageBytesAt bytesAt = [&reader](uint64_t offset, std::span<uint8_t> bytes) {
        return reader.readAt(offset, bytes);
    };
    const uint64_t fileSize = static_cast<uint64_t>(reader.size());
    if (format == FIF_EXR) {
        *header_ = readExrHeader(bytesAt, fileSize);
    } else if (const std::optional<HeaderFormat> own = headerReadHere(format)) {
        if (const std::optional<HeaderPicture> picture = readHeaderPicture(*own, bytesAt)) {
            const DecodedPixels pixels{FIT_BITMAP, picture->bitsPerPixel};
            *header_ = imageHeader(picture->dimensions, pixels,
                                   codecBufferBytes(format, picture->dimensions, pixels, bytesAt, fileSize));
        }
    } else if (codecLoadsHeader(format) && rewind()) {
        FreeImageIO io = ImageReader::io();
        MemoryAllowance reading(kMaxImageHeaderBytes);
        const FreeImageBitmap loaded = callWithin(reading, FreeImageBitmap{}, [&] {
            return FreeImageBitmap(FreeImage_LoadFromHandle(format, &io, reader_.get(), FIF_LOAD_NOPIXELS));
        });
        if (loaded) {
            const ImageDimensions size{FreeImage_GetWidth(loaded.get()), FreeImage_GetHeight(loaded.get())};
            // A TIFF's header load reads its palette as the decode does;
            // other codecs' may leave the allocation's grey one.
            const DecodedPixels pixels{FreeImage_GetImageType(loaded.get()), FreeImage_GetBPP(loaded.get()),
                                       format == FIF_TIFF && isGreyPalette(loaded.get())};
            // What reading the header took (the codec's structures, a colour
            // profile, metadata), decoding takes again beside the pixels.
            *header_ = imageHeader(
                size, pixels, saturatingAdd(codecBufferBytes(format, size, pixels, bytesAt, fileSize), reading.peak()));
        }
    }
    // Any other codec's picture size is not known before it is decoded.
    return *header_;
}

std::optional<ImageDimensions> ImageSource::dimensions() {
    const std::optional<ImageHeader> read = header();
    if (!read)
        return std::nullopt;
    return read->dimensions;
}

std::optional<UnreadablePicture> ImageSource::unreadable() {
    if (!recognised())
        return std::nullopt;
    const bool headerLoaded = header().has_value();
    ImageReader& reader = *reader_;
    return unreadablePicture(
        format_, [&reader](uint64_t offset, std::span<uint8_t> bytes) { return reader.readAt(offset, bytes); },
        headerLoaded);
}

ImageSource::Decoded ImageSource::decode(const std::optional<ImageHeader>& other, DecodeAllowanceWatch* watch) {
    const std::optional<ImageHeader> read = header();
    if (!read || (other ? pairDecodeBytes(*read, *other) : read->decodeBytes()) > kMaxImageDecodeBytes ||
        !rewind())
        return {};
    FreeImageIO io = ImageReader::io();
    // The decoder may take what its header accounts for; drawing takes its
    // share later, on the window's thread.
    MemoryAllowance decoding(read->decoderBytes);
    if (watch != nullptr)
        watch->starting(decoding);
    Decoded decoded;
    decoded.bitmap = callWithin(decoding, FreeImageBitmap{}, [&] {
        return FreeImageBitmap(
            FreeImage_LoadFromHandle(static_cast<FREE_IMAGE_FORMAT>(format_), &io, reader_.get(), 0));
    });
    decoded.metAllowance = decoding.refused();
    if (watch != nullptr)
        watch->ended(decoding);
    return decoded;
}
