#include "file/output_path.h"

#include <exception>
#include <string_view>
#include <utility>

#include "file/long_path.h"
#include "util/str.h"

namespace {

constexpr std::wstring_view kDeviceForm = L"\\\\.\\";
constexpr std::wstring_view kShareForm = L"\\\\";
// What may follow an extended or device prefix besides a drive: a share, or
// a volume by its name. The system reads both in any case.
constexpr std::wstring_view kShareElement = L"unc\\";
constexpr std::wstring_view kVolumeElement = L"volume{";
constexpr size_t kDriveLength = 2;  // "C:"

constexpr char kStreamRefusal[] = "names a stream of a file (\"name:stream\"), not a file of its own";
constexpr char kLiteralRefusal[] =
    "is an extended-length path (\"\\\\?\\\" or \"\\??\\\"), which Windows takes as it stands, with a '/', an "
    "empty, \".\" or \"..\" element, or a name ending in a dot or a space";
constexpr char kDeviceRefusal[] = "names no file on a drive, share or volume";
constexpr char kNoFullPathRefusal[] = "has no full path";

bool starts_with_ignoring_ascii_case(std::wstring_view text, std::wstring_view prefix) {
    return text.size() >= prefix.size() && str::equals_ignoring_ascii_case(text.substr(0, prefix.size()), prefix);
}

// "C:" alone or before a separator.
bool starts_with_drive(std::wstring_view text) {
    return text.size() >= kDriveLength && str::is_ascii_letter(text[0]) && text[1] == L':' &&
           (text.size() == kDriveLength || text[kDriveLength] == L'\\');
}

// "C:\": behind a prefix, "C:" alone is the volume itself, no file on it.
bool starts_with_drive_folder(std::wstring_view text) {
    return starts_with_drive(text) && text.size() > kDriveLength;
}

// The length of "server\share" at the start of `text`; npos when either
// name is missing.
size_t share_length(std::wstring_view text) {
    const size_t server = text.find(L'\\');
    if (server == 0 || server == std::wstring_view::npos || server + 1 == text.size())
        return std::wstring_view::npos;
    const size_t share = text.find(L'\\', server + 1);
    if (share == server + 1)
        return std::wstring_view::npos;
    return share == std::wstring_view::npos ? text.size() : share;
}

// Where the volume of a full path ends: after "C:", "\\server\share", and
// behind "\\?\" or "\\.\" after "C:", "UNC\server\share" or "Volume{...}"
// followed by a separator; npos when the path names no file on a drive,
// share or volume.
size_t volume_end(std::wstring_view full) {
    if (starts_with_drive(full))
        return kDriveLength;
    if (full.starts_with(kExtendedPathPrefix) || full.starts_with(kDeviceForm)) {
        const size_t prefix = kExtendedPathPrefix.size();
        const std::wstring_view rest = full.substr(prefix);
        if (starts_with_drive_folder(rest))
            return prefix + kDriveLength;
        if (starts_with_ignoring_ascii_case(rest, kShareElement)) {
            const size_t share = share_length(rest.substr(kShareElement.size()));
            return share == std::wstring_view::npos ? share : prefix + kShareElement.size() + share;
        }
        if (starts_with_ignoring_ascii_case(rest, kVolumeElement)) {
            const size_t close = rest.find(L'}');
            // The volume's name alone is the volume itself, no file on it.
            if (close == std::wstring_view::npos || close + 1 == rest.size() || rest[close + 1] != L'\\')
                return std::wstring_view::npos;
            return prefix + close + 1;
        }
        return std::wstring_view::npos;
    }
    if (full.starts_with(kShareForm)) {
        const size_t share = share_length(full.substr(kShareForm.size()));
        return share == std::wstring_view::npos ? share : kShareForm.size() + share;
    }
    return std::wstring_view::npos;
}

// An extended-length path goes to the file system as it stands, while the
// full path of it (which the checks resolve) has '/' made '\', "." and ".."
// resolved and trailing dots and spaces dropped: only a path those leave
// unchanged names for the write what it names for the checks.
bool in_full_normal_form(std::wstring_view extended) {
    const std::wstring_view rest = extended.substr(kExtendedPathPrefix.size());
    size_t start = 0;
    while (true) {
        const size_t end = rest.find(L'\\', start);
        const std::wstring_view element = rest.substr(start, end == std::wstring_view::npos ? end : end - start);
        if (element.empty() || element == L"." || element == L".." || element.back() == L'.' ||
            element.back() == L' ' || element.find(L'/') != std::wstring_view::npos)
            return false;
        if (end == std::wstring_view::npos)
            return true;
        start = end + 1;
    }
}

OutputPath refused(const char* why) {
    return OutputPath{{}, why};
}

}  // namespace

OutputPath output_path(const std::wstring& given) {
    std::wstring full = withExtendedPrefix(given);
    if (full.starts_with(kExtendedPathPrefix)) {
        if (!in_full_normal_form(full))
            return refused(kLiteralRefusal);
    } else {
        try {
            full = toFullPath(full);
        } catch (const std::exception&) {
            return refused(kNoFullPathRefusal);
        }
    }
    const size_t volume = volume_end(full);
    if (volume == std::wstring::npos)
        return refused(kDeviceRefusal);
    // On NTFS "name::$DATA" is the file "name" itself, and "name:stream" a
    // part of it; elsewhere the name may be refused or kept as it is typed.
    if (full.find(L':', volume) != std::wstring::npos)
        return refused(kStreamRefusal);
    return OutputPath{std::move(full), {}};
}
