#include "item/image_source.h"

#include <windows.h>

#include <FreeImage.h>
#include <fmt/format.h>

#include <cstdio>
#include <memory>
#include <span>

#include "file/long_path.h"
#include "item/image_header_reader.h"
#include "item/image_library.h"
#include "item/image_reader.h"
#include "util/str.h"
#include "util/windows_error.h"

namespace {

// Codecs that cannot load a header alone: their headers are read here.
std::optional<HeaderFormat> headerReadHere(FREE_IMAGE_FORMAT format) {
    switch (format) {
    case FIF_GIF: return HeaderFormat::Gif;
    case FIF_DDS: return HeaderFormat::Dds;
    case FIF_IFF: return HeaderFormat::Iff;
    case FIF_SGI: return HeaderFormat::Sgi;
    case FIF_KOALA: return HeaderFormat::Koala;
    default: return std::nullopt;
    }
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

std::optional<ImageDimensions> ImageSource::dimensions() {
    if (dimensions_)
        return *dimensions_;
    dimensions_.emplace();
    if (!recognised())
        return std::nullopt;
    const auto format = static_cast<FREE_IMAGE_FORMAT>(format_);
    if (const std::optional<HeaderFormat> own = headerReadHere(format)) {
        ImageReader& reader = *reader_;
        *dimensions_ = readHeaderDimensions(
            *own, [&reader](uint64_t offset, std::span<uint8_t> bytes) { return reader.readAt(offset, bytes); });
    } else if (codecLoadsHeader(format) && rewind()) {
        FreeImageIO io = ImageReader::io();
        const FreeImageBitmap header(FreeImage_LoadFromHandle(format, &io, reader_.get(), FIF_LOAD_NOPIXELS));
        if (header)
            *dimensions_ = ImageDimensions{FreeImage_GetWidth(header.get()), FreeImage_GetHeight(header.get())};
    }
    // Any other codec's picture size is not known before it is decoded.
    return *dimensions_;
}

FreeImageBitmap ImageSource::decode() {
    const std::optional<ImageDimensions> size = dimensions();
    if (!size || !isDecodable(*size) || !rewind())
        return nullptr;
    FreeImageIO io = ImageReader::io();
    return FreeImageBitmap(FreeImage_LoadFromHandle(static_cast<FREE_IMAGE_FORMAT>(format_), &io, reader_.get(), 0));
}
