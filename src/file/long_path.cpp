#include "file/long_path.h"

#include <windows.h>

#include "util/win_error.h"
#include "util/windows_error.h"

namespace {

constexpr std::wstring_view kExtendedPrefix = L"\\\\?\\";
constexpr std::wstring_view kExtendedSharePrefix = L"\\\\?\\UNC\\";
constexpr std::wstring_view kSharePrefix = L"\\\\";

std::wstring fullPathName(const std::wstring& path) {
    if (path.empty())
        throw WindowsError::fromWin32(ERROR_INVALID_NAME, "empty path");
    std::wstring buffer(MAX_PATH, L'\0');
    DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    // A long path does not fit: the call then answers the size it needs.
    if (length >= buffer.size()) {
        buffer.assign(length, L'\0');
        length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    }
    if (length == 0 || length >= buffer.size())
        throw WindowsError::fromWin32(GetLastError(), "cannot form the full path of a folder");
    buffer.resize(length);
    return buffer;
}

}  // namespace

std::wstring toExtendedLengthPath(const std::wstring& path) {
    if (path.starts_with(kExtendedPrefix))
        return path;
    const std::wstring full = fullPathName(path);
    if (full.starts_with(kSharePrefix))
        return std::wstring(kExtendedSharePrefix) + full.substr(kSharePrefix.size());
    return std::wstring(kExtendedPrefix) + full;
}

std::wstring toPlainPath(std::wstring_view path) {
    if (path.starts_with(kExtendedSharePrefix))
        return std::wstring(kSharePrefix) + std::wstring(path.substr(kExtendedSharePrefix.size()));
    if (path.starts_with(kExtendedPrefix))
        return std::wstring(path.substr(kExtendedPrefix.size()));
    return std::wstring(path);
}

std::wstring joinPath(std::wstring_view folder, std::wstring_view name) {
    std::wstring joined(folder);
    if (!joined.empty() && joined.back() != L'\\' && joined.back() != L'/')
        joined += L'\\';
    joined += name;
    return joined;
}
