/*
 * Converts text between UTF-8 and the system's ANSI code page, passing through UTF-16 in both
 * directions. Writing to the code page and asking whether a text fits share one helper, so both
 * follow the same rule against best-fit look-alikes.
 */
#include "util/ansi_text.h"

#include <windows.h>

#include <algorithm>
#include <climits>

#include "util/str.h"

namespace ansi_text {
namespace {

// Under the UTF-8 code page every character is representable, and
// WideCharToMultiByte rejects both the flag and the used-default question.
bool ansiIsUtf8() {
    return GetACP() == CP_UTF8;
}

std::string narrow(std::wstring_view wide, BOOL* usedDefault) {
    if (wide.empty())
        return {};
    const DWORD flags = ansiIsUtf8() ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL* const question = ansiIsUtf8() ? nullptr : usedDefault;
    const int inLength = static_cast<int>(std::min<size_t>(wide.size(), INT_MAX));
    // This call only measures. The input length is explicit, so the count includes no terminator
    // and the string is sized exactly.
    const int length = WideCharToMultiByte(CP_ACP, flags, wide.data(), inLength, nullptr, 0, nullptr, question);
    std::string result(static_cast<size_t>(std::max(length, 0)), '\0');
    if (length > 0)
        WideCharToMultiByte(CP_ACP, flags, wide.data(), inLength, result.data(), length, nullptr, question);
    return result;
}

}  // namespace

std::string to_utf8(std::string_view ansi) {
    return str::to_utf8(str::widen(ansi, CP_ACP));
}

std::string from_utf8(std::string_view utf8) {
    return narrow(str::to_utf16(utf8), nullptr);
}

bool can_hold(std::string_view utf8) {
    if (ansiIsUtf8())
        return true;
    // Starts as FALSE because narrow returns early on empty text without touching it: empty text
    // can be held.
    BOOL usedDefault = FALSE;
    narrow(str::to_utf16(utf8), &usedDefault);
    return usedDefault == FALSE;
}

}  // namespace ansi_text
