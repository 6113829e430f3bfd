#include "sync/target_path_guard.h"

#include <windows.h>

#include "file/long_path.h"

namespace sync {

namespace {

bool is_separator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

}  // namespace

bool relative_path_well_formed(std::wstring_view relative) {
    if (relative.empty() || is_separator(relative.front()) || relative.find(L':') != std::wstring_view::npos)
        return false;
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = start;
        while (end < relative.size() && !is_separator(relative[end]))
            ++end;
        const std::wstring_view element = relative.substr(start, end - start);
        if (element.empty() || element == L"." || element == L"..")
            return false;
        start = end + 1;
    }
    return true;
}

PathVerdict check_path_below(const std::wstring& root, const std::wstring& relative) {
    if (!relative_path_well_formed(relative))
        return PathVerdict::Malformed;
    size_t end = 0;
    while (end < relative.size()) {
        while (end < relative.size() && !is_separator(relative[end]))
            ++end;
        const std::wstring partial = toExtendedLengthPath(joinPath(root, relative.substr(0, end)));
        const DWORD attributes = GetFileAttributesW(partial.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return PathVerdict::Allowed;  // nothing below a missing element exists
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
            return PathVerdict::ThroughReparsePoint;
        ++end;
    }
    return PathVerdict::Allowed;
}

}  // namespace sync
