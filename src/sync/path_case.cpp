/*
 * Builds comparison keys by upper-casing paths one character at a time, ASCII by arithmetic and
 * the rest by one system call. append_folded does the work at the end of the caller's buffer and
 * leaves what stood there before; fold_case and equal_ignoring_case build on it.
 */
#include "sync/path_case.h"

#include <windows.h>

namespace sync {

namespace {

constexpr wchar_t kFirstNonAscii = 0x80;

wchar_t ascii_upper(wchar_t c) {
    return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

}  // namespace

void append_folded(std::wstring_view path, std::wstring& folded) {
    const size_t start = folded.size();
    folded.append(path);
    bool ascii = true;
    for (size_t i = start; i < folded.size(); ++i) {
        if (folded[i] >= kFirstNonAscii)
            ascii = false;
        else
            folded[i] = ascii_upper(folded[i]);
    }
    if (ascii || path.empty())
        return;
    // The invariant upper-casing is the table the ordinal comparison uses;
    // it maps one character to one, so the length stays.
    std::wstring mapped(path.size(), L'\0');
    const int written =
        LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, folded.data() + start, static_cast<int>(path.size()),
                      mapped.data(), static_cast<int>(mapped.size()), nullptr, nullptr, 0);
    // A failed call returns 0: the key then keeps its ASCII letters folded and the other
    // characters as spelt.
    if (written == static_cast<int>(mapped.size()))
        folded.replace(start, mapped.size(), mapped);
}

std::wstring fold_case(std::wstring_view path) {
    std::wstring folded;
    append_folded(path, folded);
    return folded;
}

bool equal_ignoring_case(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Everything before i already matched, so only the tails need keys.
        if (a[i] >= kFirstNonAscii || b[i] >= kFirstNonAscii)
            return fold_case(a.substr(i)) == fold_case(b.substr(i));
        if (ascii_upper(a[i]) != ascii_upper(b[i]))
            return false;
    }
    return true;
}

}  // namespace sync
