#pragma once
// Names as the file system resolves them: ignoring case, by Windows' ordinal
// rule (each character upper-cased on its own, no locale).
#include <string>
#include <string_view>

namespace sync {

// The key under which two paths name one object.
std::wstring fold_case(std::wstring_view path);

}  // namespace sync
