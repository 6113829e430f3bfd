#pragma once
// Names as the file system resolves them: ignoring case, by Windows' ordinal
// rule (each character upper-cased on its own, no locale).
#include <string>
#include <string_view>

namespace sync {

// The key under which two paths name one object.
std::wstring fold_case(std::wstring_view path);

// Appends the key of `path` to `folded`, so that a caller folding many names
// reuses one buffer.
void append_folded(std::wstring_view path, std::wstring& folded);

// fold_case(a) == fold_case(b), without building either key for plain ASCII.
bool equal_ignoring_case(std::wstring_view a, std::wstring_view b);

}  // namespace sync
