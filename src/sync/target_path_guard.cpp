#include "sync/target_path_guard.h"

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

}  // namespace sync
