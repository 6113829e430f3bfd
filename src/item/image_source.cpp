#include "item/image_source.h"

#include <windows.h>

#include <FreeImage.h>
#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "file/long_path.h"
#include "item/image_header_reader.h"
#include "item/image_library.h"
#include "util/str.h"
#include "util/windows_error.h"

namespace {

// One ReadFile moves at most this much; a codec may ask for more at once.
constexpr uint64_t kMaxReadBytes = 1u << 30;
// Read ahead for a header walk: GIF extensions and IFF chunks are stepped
// over a few bytes at a time.
constexpr size_t kHeaderWindowBytes = 64 * 1024;

HANDLE fileOf(fi_handle handle) {
    return static_cast<HANDLE>(handle);
}

// FreeImage's reads, seeks and tells as fread, fseek and ftell do them.
unsigned DLL_CALLCONV readProc(void* buffer, unsigned size, unsigned count, fi_handle handle) {
    if (size == 0 || count == 0)
        return 0;
    const uint64_t wanted = uint64_t{size} * count;
    auto* out = static_cast<uint8_t*>(buffer);
    uint64_t done = 0;
    while (done < wanted) {
        const auto piece = static_cast<DWORD>(std::min(wanted - done, kMaxReadBytes));
        DWORD got = 0;
        if (!ReadFile(fileOf(handle), out + done, piece, &got, nullptr) || got == 0)
            break;
        done += got;
    }
    return static_cast<unsigned>(done / size);
}

unsigned DLL_CALLCONV writeProc(void*, unsigned, unsigned, fi_handle) {
    return 0;
}

int DLL_CALLCONV seekProc(fi_handle handle, long offset, int origin) {
    DWORD method = FILE_BEGIN;
    switch (origin) {
    case SEEK_SET: method = FILE_BEGIN; break;
    case SEEK_CUR: method = FILE_CURRENT; break;
    case SEEK_END: method = FILE_END; break;
    default: return -1;
    }
    LARGE_INTEGER distance{};
    distance.QuadPart = offset;
    return SetFilePointerEx(fileOf(handle), distance, nullptr, method) ? 0 : -1;
}

long DLL_CALLCONV tellProc(fi_handle handle) {
    LARGE_INTEGER position{};
    if (!SetFilePointerEx(fileOf(handle), LARGE_INTEGER{}, &position, FILE_CURRENT) || position.QuadPart > LONG_MAX)
        return -1;
    return static_cast<long>(position.QuadPart);
}

FreeImageIO handleIo() {
    FreeImageIO io{};
    io.read_proc = readProc;
    io.write_proc = writeProc;
    io.seek_proc = seekProc;
    io.tell_proc = tellProc;
    return io;
}

// Reads at an offset, served from a window of the file read ahead.
class HeaderWindow {
public:
    explicit HeaderWindow(HANDLE file) : file_(file) {}

    bool read(uint64_t offset, std::span<uint8_t> bytes) {
        if (bytes.size() > kHeaderWindowBytes)
            return readAt(offset, bytes);
        if (offset < start_ || offset - start_ + bytes.size() > window_.size()) {
            window_.resize(kHeaderWindowBytes);
            std::span<uint8_t> all(window_);
            DWORD got = 0;
            if (!readSome(offset, all, got))
                return false;
            window_.resize(got);
            start_ = offset;
            if (bytes.size() > window_.size())
                return false;
        }
        std::memcpy(bytes.data(), window_.data() + (offset - start_), bytes.size());
        return true;
    }

private:
    bool readSome(uint64_t offset, std::span<uint8_t> bytes, DWORD& got) const {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        got = 0;
        return ReadFile(file_, bytes.data(), static_cast<DWORD>(bytes.size()), &got, &at) != FALSE ||
               GetLastError() == ERROR_HANDLE_EOF;
    }

    bool readAt(uint64_t offset, std::span<uint8_t> bytes) const {
        DWORD got = 0;
        return readSome(offset, bytes, got) && got == bytes.size();
    }

    HANDLE file_;
    uint64_t start_ = 0;
    std::vector<uint8_t> window_;
};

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

}  // namespace

ImageSource::ImageSource(const std::filesystem::path& path, Sharing sharing) {
    initImageLibrary();
    const DWORD share = sharing == Sharing::NoOtherWriter ? FILE_SHARE_READ | FILE_SHARE_DELETE
                                                          : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    file_.reset(CreateFileW(toExtendedLengthPath(path.wstring()).c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file_)
        throw WindowsError::fromLastError(fmt::format("cannot read image '{}'", str::path_to_utf8(path.filename())));
    FreeImageIO io = handleIo();
    if (rewind())
        format_ = FreeImage_GetFileTypeFromHandle(&io, file_.get(), 0);
}

bool ImageSource::recognised() const {
    return format_ != FIF_UNKNOWN;
}

std::string ImageSource::formatName() const {
    const char* name = recognised() ? FreeImage_GetFormatFromFIF(static_cast<FREE_IMAGE_FORMAT>(format_)) : nullptr;
    return name != nullptr ? name : "";
}

bool ImageSource::rewind() {
    return SetFilePointerEx(file_.get(), LARGE_INTEGER{}, nullptr, FILE_BEGIN) != FALSE;
}

std::optional<ImageDimensions> ImageSource::dimensions() {
    if (dimensions_)
        return *dimensions_;
    dimensions_.emplace();
    if (!recognised())
        return std::nullopt;
    const auto format = static_cast<FREE_IMAGE_FORMAT>(format_);
    if (const std::optional<HeaderFormat> own = headerReadHere(format)) {
        HeaderWindow window(file_.get());
        *dimensions_ = readHeaderDimensions(
            *own, [&window](uint64_t offset, std::span<uint8_t> bytes) { return window.read(offset, bytes); });
    } else if (codecLoadsHeader(format) && rewind()) {
        FreeImageIO io = handleIo();
        const FreeImageBitmap header(FreeImage_LoadFromHandle(format, &io, file_.get(), FIF_LOAD_NOPIXELS));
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
    FreeImageIO io = handleIo();
    return FreeImageBitmap(FreeImage_LoadFromHandle(static_cast<FREE_IMAGE_FORMAT>(format_), &io, file_.get(), 0));
}
