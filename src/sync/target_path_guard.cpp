/*
 * Walks the path element by element and refuses it at the first empty, "." or ".." element, going
 * by the text alone.
 */
#include "sync/target_path_guard.h"

#include "file/long_path.h"

namespace sync {

bool relative_path_well_formed(std::wstring_view relative) {
    if (relative.empty() || isPathSeparator(relative.front()) || relative.find(L':') != std::wstring_view::npos)
        return false;
    size_t start = 0;
    // "<=" gives a trailing separator its own pass: for "a\" start reaches 2, the size, and the
    // empty element refuses it.
    while (start <= relative.size()) {
        size_t end = start;
        while (end < relative.size() && !isPathSeparator(relative[end]))
            ++end;
        const std::wstring_view element = relative.substr(start, end - start);
        if (element.empty() || element == L"." || element == L"..")
            return false;
        start = end + 1;
    }
    return true;
}

}  // namespace sync
