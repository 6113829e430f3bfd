#include "file/long_path.h"

#include <windows.h>

#include <algorithm>

#include "util/win_error.h"
#include "util/windows_error.h"

namespace {

constexpr std::wstring_view kExtendedSharePrefix = L"\\\\?\\UNC\\";
constexpr std::wstring_view kSharePrefix = L"\\\\";
// "\\.\" names the same objects as "\\?\" ("\\.\C:\..." is a drive path),
// only normalised first; it is no share called ".".
constexpr std::wstring_view kDevicePrefix = L"\\\\.\\";
// The system's own prefix of the objects that drives and shares are: Windows
// passes a path beginning with it to the file system as it is, as it does a
// "\\?\" path, where every other call would take it for a folder "??" on the
// current drive.
constexpr std::wstring_view kObjectPrefix = L"\\??\\";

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

std::wstring withExtendedPrefix(const std::wstring& path) {
    if (!path.starts_with(kObjectPrefix))
        return path;
    return std::wstring(kExtendedPathPrefix) + path.substr(kObjectPrefix.size());
}

std::wstring toExtendedLengthPath(const std::wstring& given) {
    std::wstring path = withExtendedPrefix(given);
    if (path.starts_with(kExtendedPathPrefix))
        return path;
    const std::wstring full = fullPathName(path);
    // Normalised, a device path ("\\.\", or "//?/" spelt with slashes)
    // keeps its prefix.
    if (full.starts_with(kDevicePrefix) || full.starts_with(kExtendedPathPrefix))
        return std::wstring(kExtendedPathPrefix) + full.substr(kDevicePrefix.size());
    if (full.starts_with(kSharePrefix))
        return std::wstring(kExtendedSharePrefix) + full.substr(kSharePrefix.size());
    return std::wstring(kExtendedPathPrefix) + full;
}

std::wstring toPlainPath(std::wstring_view path) {
    if (path.starts_with(kObjectPrefix))
        return toPlainPath(withExtendedPrefix(std::wstring(path)));
    if (path.starts_with(kExtendedSharePrefix))
        return std::wstring(kSharePrefix) + std::wstring(path.substr(kExtendedSharePrefix.size()));
    if (path.starts_with(kExtendedPathPrefix))
        return std::wstring(path.substr(kExtendedPathPrefix.size()));
    return std::wstring(path);
}

std::wstring joinPath(std::wstring_view folder, std::wstring_view name) {
    std::wstring joined(folder);
    if (!joined.empty() && joined.back() != L'\\' && joined.back() != L'/')
        joined += L'\\';
    joined += name;
    return joined;
}

std::wstring toFullPath(const std::wstring& path) {
    return fullPathName(withExtendedPrefix(path));
}

namespace {

// Whether Windows drops the end of a name that ends so, where it is a path's
// last element.
bool endsInDotOrSpace(std::wstring_view name) {
    return !name.empty() && name != L"." && name != L".." && (name.back() == L' ' || name.back() == L'.');
}

// Whether any element of `path` ends in a dot or a space.
bool holdsNameEndingInDotOrSpace(std::wstring_view path) {
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && !isPathSeparator(path[end]))
            ++end;
        if (endsInDotOrSpace(path.substr(start, end - start)))
            return true;
        start = end + 1;
    }
    return false;
}

// `path`, opened as the system forms it, in the extended-length form where
// that keeps a dot or space at the end of one of its names, which a path
// formed again would lose (Wine drops the dot that ends a folder's name
// anywhere, and every system what ends the last name): whatever later takes
// it apart or joins names to it then keeps them. Else `path` as it is.
std::wstring keepingNameEnds(const std::wstring& path) {
    if (path.starts_with(kExtendedPathPrefix) || path.starts_with(kObjectPrefix) || !holdsNameEndingInDotOrSpace(path))
        return path;
    std::wstring extended;
    try {
        extended = toExtendedLengthPath(path);
    } catch (const std::exception&) {
        return path;
    }
    return holdsNameEndingInDotOrSpace(extended) ? extended : path;
}

// Where the last element of `path` begins, a drive's "C:" not counted as one.
size_t lastElementStart(std::wstring_view path) {
    size_t start = path.size();
    while (start > 0 && !isPathSeparator(path[start - 1]) && !(start == 2 && path[1] == L':'))
        --start;
    return start;
}

std::wstring withoutTrailingSeparators(std::wstring path) {
    while (!path.empty() && isPathSeparator(path.back()))
        path.pop_back();
    return path;
}

// A path that ends in a separator after a name ending in dots or spaces:
// Windows keeps that name whole. Named without the separator, the folder
// would be another one wherever the path is taken apart (the folder of
// "dst \*" is "dst "), so it is named in the form taken as it stands. Where
// the system forms the path otherwise (Wine drops a dot before a
// separator), it is named as the system formed it.
std::wstring withoutSeparatorAfterDotOrSpace(const std::wstring& path) {
    const std::wstring bare = withoutTrailingSeparators(path);
    if (bare.size() == path.size() || !endsInDotOrSpace(std::wstring_view(bare).substr(lastElementStart(bare))))
        return path;
    if (path.starts_with(kExtendedPathPrefix) || path.starts_with(kObjectPrefix))
        return withExtendedPrefix(bare);
    std::wstring extended;
    try {
        extended = withoutTrailingSeparators(toExtendedLengthPath(path));
    } catch (const std::exception&) {
        return path;
    }
    if (endsInDotOrSpace(std::wstring_view(extended).substr(lastElementStart(extended))))
        return extended;
    return toPlainPath(extended);
}

}  // namespace

namespace {

// What openedPath gives but for the names further up a path.
std::wstring openedLastElement(const std::wstring& path) {
    if (!path.empty() && isPathSeparator(path.back()))
        return withoutSeparatorAfterDotOrSpace(path);
    if (path.starts_with(kExtendedPathPrefix) || path.starts_with(kObjectPrefix))
        return path;
    const size_t start = lastElementStart(path);
    const std::wstring_view last = std::wstring_view(path).substr(start);
    if (!endsInDotOrSpace(last))
        return path;
    std::wstring full;
    try {
        full = fullPathName(path);
    } catch (const std::exception&) {
        return path;
    }
    // The system's own rules decide what is dropped: its full path ends in
    // the element as it opens it, or in a separator when nothing was left.
    size_t fullStart = full.size();
    while (fullStart > 0 && !isPathSeparator(full[fullStart - 1]))
        --fullStart;
    const std::wstring_view opened = std::wstring_view(full).substr(fullStart);
    if (!last.starts_with(opened) || last.substr(opened.size()).find_first_not_of(L" .") != std::wstring_view::npos)
        return path;
    if (!opened.empty())
        return path.substr(0, start) + std::wstring(opened);
    // Nothing of the element is left ("C:\src\..."): the folder above it.
    std::wstring parent = path.substr(0, start);
    while (parent.size() > 1 && isPathSeparator(parent.back()) && parent[parent.size() - 2] != L':')
        parent.pop_back();
    return parent.empty() ? full : parent;
}

}  // namespace

std::wstring openedPath(const std::wstring& path) {
    return keepingNameEnds(openedLastElement(path));
}

std::wstring listedEntryPath(const std::wstring& folder, const std::wstring& entry) {
    const bool extended = folder.starts_with(kExtendedPathPrefix) || folder.starts_with(kObjectPrefix);
    if (!extended && !holdsNameEndingInDotOrSpace(entry) && !holdsNameEndingInDotOrSpace(folder))
        return joinPath(folder, entry);
    // Behind the prefix only a backslash separates names.
    std::wstring names = entry;
    std::replace(names.begin(), names.end(), L'/', L'\\');
    try {
        return joinPath(toExtendedLengthPath(folder), names);
    } catch (const std::exception&) {
        return joinPath(folder, entry);
    }
}

std::wstring plainPathWhereSame(const std::wstring& extended) {
    const std::wstring plain = toPlainPath(extended);
    if (plain == extended)
        return extended;
    try {
        return toExtendedLengthPath(plain) == extended ? plain : extended;
    } catch (const std::exception&) {
        return extended;
    }
}

std::wstring fullOpenedPath(const std::wstring& path) {
    if (path.starts_with(kExtendedPathPrefix) || path.starts_with(kObjectPrefix))
        return openedPath(withExtendedPrefix(path));
    return openedPath(toFullPath(path));
}

std::filesystem::path lexicallyNormalPath(const std::filesystem::path& given) {
    std::filesystem::path path = withExtendedPrefix(given.native());
    const std::wstring& text = path.native();
    const auto separator = [&text](size_t i) { return i < text.size() && isPathSeparator(text[i]); };
    if (!separator(0) || !separator(1)) {
        std::filesystem::path normal = path.lexically_normal();
        return normal.make_preferred();
    }
    if (text.starts_with(kExtendedPathPrefix))
        return path;
    // What follows "\\" (a share) or "\\.\" (a device) is normalised on its own.
    const bool device = text.size() > 2 && (text[2] == L'.' || text[2] == L'?') && separator(3);
    const size_t prefixLength = device ? kDevicePrefix.size() : kSharePrefix.size();
    std::filesystem::path rest = std::filesystem::path(text.substr(prefixLength)).lexically_normal();
    rest.make_preferred();
    std::wstring prefix = device ? std::wstring{L'\\', L'\\', text[2], L'\\'} : std::wstring(kSharePrefix);
    return prefix + rest.native();
}
