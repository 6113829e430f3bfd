#include "item/image_source.h"

#include <windows.h>

#include <FreeImage.h>
#include <fmt/format.h>

#include <cstdio>
#include <memory>
#include <span>

#include "file/long_path.h"
#include "item/codec_buffers.h"
#include "item/exr_header.h"
#include "item/image_header_reader.h"
#include "item/image_library.h"
#include "item/image_reader.h"
#include "item/pixel_allowance.h"
#include "util/str.h"
#include "util/windows_error.h"

namespace {

// Codecs that cannot load a header alone: their headers are read here.
std::optional<HeaderFormat> headerReadHere(FREE_IMAGE_FORMAT format) {
    switch (format) {
    case FIF_GIF: return HeaderFormat::Gif;
    case FIF_DDS: return HeaderFormat::Dds;
    case FIF_SGI: return HeaderFormat::Sgi;
    case FIF_KOALA: return HeaderFormat::Koala;
    default: return std::nullopt;
    }
}

// The bitmap the decoder makes of a picture whose header is read here: at
// most 32 bits a pixel for each. DDS narrows 32-bit pixels without alpha
// into a second, 24-bit bitmap.
constexpr DecodedPixels kOwnHeaderPixels{FIT_BITMAP, 32};
constexpr uint32_t kDdsNarrowedBits = 24;

uint64_t ownHeaderBuffers(FREE_IMAGE_FORMAT format, ImageDimensions size) {
    return format == FIF_DDS ? bitmapBytes(size, kDdsNarrowedBits) : 0;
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
    if (rewind())
        format_ = FreeImage_GetFileTypeFromHandle(&io, reader_.get(), 0);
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
    if (format == FIF_EXR) {
        *header_ = readExrHeader(bytesAt, static_cast<uint64_t>(reader.size()));
    } else if (const std::optional<HeaderFormat> own = headerReadHere(format)) {
        if (const std::optional<ImageDimensions> size = readHeaderDimensions(*own, bytesAt))
            *header_ = imageHeader(*size, kOwnHeaderPixels, ownHeaderBuffers(format, *size));
    } else if (codecLoadsHeader(format) && rewind()) {
        FreeImageIO io = ImageReader::io();
        FreeImageBitmap loaded;
        {
            const PixelAllowance headerOnly(kMaxImageHeaderBytes);
            loaded.reset(FreeImage_LoadFromHandle(format, &io, reader_.get(), FIF_LOAD_NOPIXELS));
        }
        if (loaded) {
            const ImageDimensions size{FreeImage_GetWidth(loaded.get()), FreeImage_GetHeight(loaded.get())};
            const DecodedPixels pixels{FreeImage_GetImageType(loaded.get()), FreeImage_GetBPP(loaded.get())};
            *header_ = imageHeader(size, pixels, codecBufferBytes(format, size, pixels, bytesAt));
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

FreeImageBitmap ImageSource::decode(uint64_t allowedBytes) {
    const std::optional<ImageHeader> read = header();
    if (!read || read->decodeBytes() > allowedBytes || !rewind())
        return nullptr;
    FreeImageIO io = ImageReader::io();
    // Drawing takes its share later, on the window's thread.
    const PixelAllowance decoding(allowedBytes - read->drawnBytes);
    return FreeImageBitmap(FreeImage_LoadFromHandle(static_cast<FREE_IMAGE_FORMAT>(format_), &io, reader_.get(), 0));
}
