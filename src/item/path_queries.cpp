/*
 * Answers questions about paths through Win32 calls. The two type checks share one attribute
 * query, which turns errors that mean absence into an empty result and throws on the rest. Reading
 * opens the file itself and reports a failure to open, seek or read as fewer bytes, down to zero.
 */
#include "item/path_queries.h"

#include <windows.h>

#include <optional>

#include "util/str.h"
#include "util/win_error.h"
#include "util/windows_exception.h"

namespace {

// An unreachable share or a malformed name counts as absent too; an error outside this list, such
// as access denied, makes attributes_of throw.
bool means_missing(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_NETNAME_DELETED:
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY:
        return true;
    default:
        return false;
    }
}

// The attributes of the path, none when nothing is there.
std::optional<DWORD> attributes_of(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return attributes;
    const DWORD error = GetLastError();
    if (means_missing(error))
        return std::nullopt;
    throw WindowsException(WinError::fromCode(error), str::path_to_utf8(path));
}

}  // namespace

bool WinPathQueries::isFile(const std::filesystem::path& path) const {
    const auto attributes = attributes_of(path);
    // A missing path gives false here and in isDirectory, so neither answer is the opposite of the
    // other.
    return attributes && (*attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool WinPathQueries::isDirectory(const std::filesystem::path& path) const {
    const auto attributes = attributes_of(path);
    return attributes && (*attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

size_t WinPathQueries::readAt(const std::filesystem::path& path, uint64_t offset, void* buffer,
                              size_t count) const {
    if (buffer == nullptr || count == 0)
        return 0;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    size_t total = 0;
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(offset);
    if (SetFilePointerEx(file, position, nullptr, FILE_BEGIN)) {
        auto* target = static_cast<char*>(buffer);
        while (total < count) {
            // ReadFile takes a 32-bit count, so a large request goes in pieces of at most 1 GiB.
            const DWORD chunk = static_cast<DWORD>(std::min<size_t>(count - total, 1u << 30));
            DWORD got = 0;
            // Success with zero bytes marks the end of the file; after an error the bytes already
            // read still count.
            if (!ReadFile(file, target + total, chunk, &got, nullptr) || got == 0)
                break;
            total += got;
        }
    }
    CloseHandle(file);
    return total;
}
