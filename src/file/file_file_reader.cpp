/*
 * Reads and writes a Windows file at given offsets through one handle. position_ is the place
 * reported to callers, and synced_ says whether the handle's own pointer is known to stand there;
 * writeAt and seek skip the move when it does. open checks the path first and throws on failure,
 * while reads, writes and the other file operations report failure by their return value. The
 * fields are set only once handle and size are in hand.
 */
#include "file/file_file_reader.h"

#include <windows.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "util/logging.h"
#include "util/str.h"
#include "util/windows_error.h"

namespace {

[[noreturn]] void fail(uint32_t hresult, const std::string& text) {
    // Logged before the throw, so the reason is kept even where a caller swallows the exception,
    // as isBinaryFile does.
    logging::error("{}", text);
    throw WindowsError::fromHresult(static_cast<int32_t>(hresult), text);
}

[[noreturn]] void failWin32(DWORD code, const std::string& text) {
    // Wraps the plain code as an HRESULT: 2, file not found, becomes 0x80070002.
    fail(HRESULT_FROM_WIN32(code), text);
}

// ReadFile takes a 32-bit count.
constexpr int64_t kMaxChunk = 1 << 30;

// ERROR_FILE_NOT_SUPPORTED of newer SDKs ("the file cannot be safely opened
// because it is not supported"), which MinGW's headers lack.
constexpr DWORD kErrorFileNotSupported = 425;

// The HRESULT of a failed status query. A system-category code already is a
// Windows error; libstdc++ on MinGW gives errno values instead, so the system
// is asked itself.
uint32_t statusFailure(const std::error_code& ec, const std::filesystem::path& target) {
    if (ec.category() == std::system_category())
        return HRESULT_FROM_WIN32(static_cast<DWORD>(ec.value()));
    if (GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES)
        return HRESULT_FROM_WIN32(GetLastError());
    // The system finds nothing wrong with the path: there is no Windows code.
    return static_cast<uint32_t>(E_FAIL);
}

}  // namespace

void PreflightOpen(const std::filesystem::path& path, bool forWriting) {
    namespace fs = std::filesystem;
    const std::string prefix = "Error opening file '" + str::path_to_utf8(path) + "': ";
    const auto query = [&](const fs::path& target) {
        std::error_code ec;
        const fs::file_status status = fs::status(target, ec);
        // A missing path may set the error code as well, but that is an answer for the checks
        // below and not a failed query.
        if (ec && status.type() != fs::file_type::not_found)
            fail(statusFailure(ec, target), prefix + "status() failed: " + system_message(ec));
        return status.type();
    };

    const fs::file_type type = query(path);
    if (type == fs::file_type::directory)
        failWin32(ERROR_DIRECTORY, prefix + "is a directory");
    // Reading needs an existing regular file. For writing the file may be missing, so only its
    // parent is checked further.
    if (!forWriting) {
        if (type == fs::file_type::not_found)
            failWin32(ERROR_FILE_NOT_FOUND, prefix + "file not found");
        if (type != fs::file_type::regular)
            failWin32(kErrorFileNotSupported, prefix + "not a regular file");
        return;
    }
    const fs::path parent = path.parent_path();
    // A bare name has no parent part, and a root is its own parent; neither leaves a folder to
    // check.
    if (parent.empty() || parent == path)
        return;
    const fs::file_type parentType = query(parent);
    if (parentType == fs::file_type::not_found)
        failWin32(ERROR_PATH_NOT_FOUND, prefix + "parent directory not found");
    if (parentType != fs::file_type::directory)
        failWin32(ERROR_PATH_NOT_FOUND, prefix + "parent is not a directory");
}

FileFileReader::~FileFileReader() {
    close();
}

void FileFileReader::open(const std::filesystem::path& path, FileMode mode) {
    // Lets go of any earlier file first, so a throw further down leaves the reader closed.
    close();
    if (path.empty())
        fail(static_cast<uint32_t>(E_INVALIDARG), "Error opening file: filename is empty");
    PreflightOpen(path, mode != FileMode::Read);
    if (mode != FileMode::Read && mode != FileMode::Write && mode != FileMode::WriteNew)
        throw std::invalid_argument("Invalid FileMode");

    const bool reading = mode == FileMode::Read;
    // WriteNew fails when the file exists, while Write empties it. Both also ask for read access,
    // so that readAt works on the file being written.
    const DWORD disposition = reading ? OPEN_EXISTING : mode == FileMode::WriteNew ? CREATE_NEW : CREATE_ALWAYS;
    FileHandle file(CreateFileW(path.c_str(), reading ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        failWin32(GetLastError(), "Error opening file '" + str::path_to_utf8(path) + "'");

    // The writing modes start with an empty file, so only reading has to ask for the size.
    int64_t size = 0;
    if (reading) {
        LARGE_INTEGER length{};
        if (!GetFileSizeEx(file.get(), &length))
            failWin32(GetLastError(), "Error getting file size for '" + str::path_to_utf8(path) + "'");
        // Taken once: later growth by another program is not seen, and a shrink shows up as a
        // short read.
        size = length.QuadPart;
    }
    handle_ = std::move(file);
    size_ = size;
    mode_ = mode;
    open_ = true;
    position_ = 0;
    synced_ = true;
}

bool FileFileReader::close() {
    const bool ok = handle_.close();
    mode_ = FileMode::Read;
    position_ = 0;
    size_ = 0;
    open_ = false;
    return ok;
}

// Moves only the handle's pointer; position_ and synced_ are left to the caller.
bool FileFileReader::moveTo(int64_t offset) {
    LARGE_INTEGER target{};
    target.QuadPart = offset;
    return SetFilePointerEx(handle_.get(), target, nullptr, FILE_BEGIN) != FALSE;
}

// Gives 0 for the full count, 1 for fewer bytes, and -1 for bad arguments, a failed move or a
// failure before the first byte. Asking for 100 bytes 30 before the end returns 1 with 30 bytes in
// the buffer.
int32_t FileFileReader::readAt(void* buffer, int64_t count, int64_t offset) {
    if ((buffer == nullptr && count != 0) || !open_ || offset < 0 || count < 0)
        return -1;
    if (!moveTo(offset))
        return -1;
    auto* out = static_cast<char*>(buffer);
    int64_t total = 0;
    bool failed = false;
    while (total < count) {
        // Each turn asks for at most 1 GiB, so 2.5 GiB takes turns of 1, 1 and 0.5.
        const DWORD ask = static_cast<DWORD>(std::min(count - total, kMaxChunk));
        DWORD got = 0;
        if (!ReadFile(handle_.get(), out + total, ask, &got, nullptr)) {
            failed = true;
            break;
        }
        total += got;
        // Fewer bytes than asked for means the end of the file, so the loop stops.
        if (got < ask)
            break;
    }
    position_ = offset + total;
    // After a failure the pointer is not relied on, and the next write or seek moves it.
    synced_ = !failed;
    // Bytes already read outweigh a later failure: the result is then 1, not -1.
    if (total > 0)
        return total == count ? 0 : 1;
    if (failed)
        return -1;
    return count == 0 ? 0 : 1;
}

bool FileFileReader::writeAt(const void* buffer, int64_t count, int64_t offset) {
    if ((buffer == nullptr && count != 0) || !open_ || offset < 0 || count < 0)
        return false;
    // Writes that follow one another need no move, as the pointer already stands at the end of the
    // last one.
    if ((offset != position_ || !synced_) && !moveTo(offset))
        return false;
    if (const uint32_t error = write_all(handle_.get(), buffer, static_cast<size_t>(count), write_);
        error != ERROR_SUCCESS) {
        // Where the handle's pointer stands now is unknown; the next call seeks.
        synced_ = false;
        // Set again so that the caller finds the write's own code with GetLastError.
        SetLastError(error);
        return false;
    }
    position_ = offset + count;
    synced_ = true;
    // Overwriting inside the file must not shrink the size: 10 bytes at offset 0 of 100 leave it
    // at 100.
    size_ = std::max(size_, position_);
    return true;
}

bool FileFileReader::flush() {
    return open_ && FlushFileBuffers(handle_.get()) != FALSE;
}

bool FileFileReader::setWriteTime(uint64_t fileTime) {
    if (!open_)
        return false;
    // The 64-bit time is split into its low and high halves; the null arguments leave creation and
    // access times alone.
    const FILETIME time{static_cast<DWORD>(fileTime), static_cast<DWORD>(fileTime >> 32)};
    return SetFileTime(handle_.get(), nullptr, nullptr, &time) != FALSE;
}

bool FileFileReader::truncate(int64_t size) {
    if (!open_ || size < 0)
        return false;
    // Setting the end this way does not move the handle's pointer, so position_ and synced_ still
    // hold.
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = size;
    if (!SetFileInformationByHandle(handle_.get(), FileEndOfFileInfo, &end, sizeof(end)))
        return false;
    size_ = size;
    return true;
}

bool FileFileReader::seek(int64_t offset) {
    // An offset past the end is accepted; only negative ones are refused.
    if (offset < 0 || !open_)
        return false;
    if (offset == position_ && synced_)
        return true;
    if (!moveTo(offset))
        return false;
    position_ = offset;
    synced_ = true;
    return true;
}

std::shared_ptr<IBaseFileReader> FileFileReader::clone() const {
    // The copy takes over the stamp and write calls but no handle or position, so it starts closed
    // and must be opened.
    return std::make_shared<FileFileReader>(stampReader_, write_);
}

std::optional<FileStamp> FileFileReader::stamp() const {
    if (!open_)
        return std::nullopt;
    // Goes by the handle and not by a path, so a rename since the open does not lead to another
    // file.
    return stampReader_(handle_.get());
}
