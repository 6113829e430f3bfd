/*
 * Rewrites a stored member name as a relative path with backslashes. `listedMemberPath` first
 * unifies the separators, then strips roots from the front, then cleans the components one by one
 * and joins those that are left. The order matters: roots are recognised only in their backslash
 * form, and device names are checked only after the characters of a component have been replaced.
 */
#include "file/archive_member_name.h"

#include <array>

#include "util/str.h"

namespace {

constexpr wchar_t kSeparator = L'\\';
constexpr wchar_t kReplacement = L'_';
constexpr wchar_t kLastControlCharacter = 31;
constexpr std::wstring_view kForbiddenCharacters = L"<>:\"|?*";
constexpr std::array<std::wstring_view, 2> kDevicePrefixes = {L"\\\\?\\", L"\\\\.\\"};
constexpr std::array<std::wstring_view, 6> kPlainDevices = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
constexpr std::array<std::wstring_view, 2> kNumberedDevices = {L"COM", L"LPT"};

// Takes off what would make the path absolute or drive-relative, again and
// again: "\\?\C:\\x" loses all three.
std::wstring_view stripRoots(std::wstring_view path) {
    // One piece at a time, longest first, so that a backslash taken off never
    // breaks up a device prefix behind it.
    const auto stripOne = [&path] {
        for (const std::wstring_view prefix : kDevicePrefixes)
            if (path.starts_with(prefix)) {
                path.remove_prefix(prefix.size());
                return true;
            }
        // No backslash need follow the colon: "C:x" becomes "x".
        if (path.size() >= 2 && str::is_ascii_letter(path[0]) && path[1] == L':') {
            path.remove_prefix(2);
            return true;
        }
        if (!path.empty() && path.front() == kSeparator) {
            path.remove_prefix(1);
            return true;
        }
        return false;
    };
    // Each round shortens the path, so the loop ends. "\\?\C:\\x" takes four rounds: the prefix,
    // "C:", and one for each backslash.
    while (stripOne()) {
    }
    // Still a view into the caller's text, which must outlive it.
    return path;
}

bool isForbidden(wchar_t c) {
    return (c >= 1 && c <= kLastControlCharacter) || kForbiddenCharacters.find(c) != std::wstring_view::npos;
}

// Replacing characters keeps the length, so "a. " becomes "a__". The device check sees the final
// text: "NUL " is already "NUL_" and needs no prefix, while "nul.txt" becomes "_nul.txt".
std::wstring safeComponent(std::wstring_view component) {
    std::wstring safe(component);
    for (wchar_t& c : safe)
        if (isForbidden(c))
            c = kReplacement;
    // The system drops trailing dots and blanks, which would merge names.
    for (size_t i = safe.size(); i > 0 && (safe[i - 1] == L'.' || safe[i - 1] == L' '); --i)
        safe[i - 1] = kReplacement;
    if (isReservedDeviceName(safe))
        safe.insert(safe.begin(), kReplacement);
    return safe;
}

}  // namespace

bool isReservedDeviceName(std::wstring_view component) {
    // Cut at the first dot, so "COM1.tar.gz" is tested as "COM1"; without a dot the whole
    // component is tested.
    const std::wstring_view base = component.substr(0, component.find(L'.'));
    for (const std::wstring_view device : kPlainDevices)
        if (str::equals_ignoring_ascii_case(base, device))
            return true;
    for (const std::wstring_view device : kNumberedDevices)
        if (base.size() == device.size() + 1 &&
            str::equals_ignoring_ascii_case(base.substr(0, device.size()), device) && base.back() >= L'1' &&
            base.back() <= L'9')
            return true;
    return false;
}

// "../a//b./NUL.txt" gives "a\b_\_NUL.txt".
std::wstring listedMemberPath(std::wstring_view storedName, bool isFolder) {
    std::wstring slashes(storedName);
    for (wchar_t& c : slashes)
        if (c == L'/')
            c = kSeparator;
    std::wstring_view rest = stripRoots(slashes);

    std::wstring listed;
    listed.reserve(rest.size() + 1);
    while (!rest.empty()) {
        const size_t end = rest.find(kSeparator);
        const std::wstring_view component = rest.substr(0, end);
        rest = end == std::wstring_view::npos ? std::wstring_view() : rest.substr(end + 1);
        // ".." is dropped without taking its parent along: "a/../b" is listed as "a\b". A drive
        // behind a dropped component does not come back either, since "./C:/x" gives "C_\x".
        if (component.empty() || component == L"." || component == L"..")
            continue;
        if (!listed.empty())
            listed.push_back(kSeparator);
        listed += safeComponent(component);
    }
    // An empty result stays empty for a folder too, so the caller can still tell that nothing is
    // left.
    if (isFolder && !listed.empty())
        listed.push_back(kSeparator);
    return listed;
}
