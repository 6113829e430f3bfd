#include "sync/path_case.h"

#include <windows.h>

namespace sync {

namespace {

constexpr wchar_t kFirstNonAscii = 0x80;

}  // namespace

std::wstring fold_case(std::wstring_view path) {
    std::wstring folded(path);
    bool ascii = true;
    for (wchar_t& c : folded) {
        if (c >= kFirstNonAscii)
            ascii = false;
        else if (c >= L'a' && c <= L'z')
            c = static_cast<wchar_t>(c - L'a' + L'A');
    }
    if (ascii || folded.empty())
        return folded;
    // The invariant upper-casing is the table the ordinal comparison uses;
    // it maps one character to one, so the length stays.
    std::wstring mapped(folded.size(), L'\0');
    const int written = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, folded.data(),
                                      static_cast<int>(folded.size()), mapped.data(),
                                      static_cast<int>(mapped.size()), nullptr, nullptr, 0);
    if (written != static_cast<int>(mapped.size()))
        return folded;
    return mapped;
}

}  // namespace sync
