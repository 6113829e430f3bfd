/*
 * Builds a file name from a member path in a fixed order: last component, character replacement,
 * trimming, device prefix, length cut. The results depend only on the argument and no folder is
 * looked at, so different members can get the same name: "a?b" and "a*b" both become "a_b".
 */
#include "item/member_file_name.h"

#include <array>

#include "util/str.h"
#include "util/surrogates.h"

namespace {

constexpr std::wstring_view kForbiddenCharacters = L"<>:\"/\\|?*";
constexpr wchar_t kReplacement = L'_';
constexpr wchar_t kFirstPrintable = 0x20;
constexpr wchar_t kDelete = 0x7F;

// COM and LPT take the digits 0-9 and the superscripts one, two and three.
constexpr std::wstring_view kPortDigits = L"0123456789\u00B9\u00B2\u00B3";
constexpr std::array<std::wstring_view, 6> kPlainDevices = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
constexpr std::array<std::wstring_view, 2> kPortDevices = {L"COM", L"LPT"};

void dropTrailingDotsAndBlanks(std::wstring& name) {
    while (!name.empty() && (name.back() == L'.' || name.back() == L' '))
        name.pop_back();
}

}  // namespace

bool isDeviceName(std::wstring_view fileName) {
    // Only the part before the first dot counts, so "NUL.tar.gz" is tested as "NUL"; without a
    // dot, npos takes the whole name.
    std::wstring_view base = fileName.substr(0, fileName.find(L'.'));
    while (!base.empty() && base.back() == L' ')
        base.remove_suffix(1);
    for (const std::wstring_view device : kPlainDevices)
        if (str::equals_ignoring_ascii_case(base, device))
            return true;
    // The length test keeps base[3] in range and lets "COM10" pass as an ordinary name.
    if (base.size() == 4 && kPortDigits.find(base[3]) != std::wstring_view::npos)
        for (const std::wstring_view port : kPortDevices)
            if (str::equals_ignoring_ascii_case(base.substr(0, 3), port))
                return true;
    return false;
}

std::wstring safeMemberFileName(std::wstring_view memberPath) {
    const size_t slash = memberPath.find_last_of(L"\\/");
    const std::wstring_view last = slash == std::wstring_view::npos ? memberPath : memberPath.substr(slash + 1);

    std::wstring name;
    // One more than the component, for the '_' a device name gets.
    name.reserve(last.size() + 1);
    for (const wchar_t c : last) {
        const bool control = c < kFirstPrintable || c == kDelete;
        name.push_back(control || kForbiddenCharacters.find(c) != std::wstring_view::npos ? kReplacement : c);
    }
    dropTrailingDotsAndBlanks(name);
    if (isDeviceName(name))
        name.insert(name.begin(), kReplacement);
    if (name.size() > kMaxMemberFileNameLength) {
        name.resize(kMaxMemberFileNameLength);
        // A character outside the basic plane is not cut in half.
        if (is_high_surrogate(name.back()))
            name.pop_back();
        // The cut can leave an inner dot or blank at the end.
        dropTrailingDotsAndBlanks(name);
    }
    // Reached by a path ending in a slash, or a component such as "..".
    if (name.empty())
        name = kUnnamedMemberFileName;
    return name;
}
