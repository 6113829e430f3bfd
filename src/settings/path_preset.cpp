/*
 * Turns a saved pair of paths with its exclude patterns into one line of five fields separated by
 * "|", and back, so that it fits a history list. It also folds texts to compare presets and
 * derives short display names from paths.
 */
#include "settings/path_preset.h"

#include <algorithm>
#include <cwctype>

#include "file/long_path.h"
#include "settings/history_list.h"
#include "util/str.h"

namespace {

// A bar inside a field would shift the fields after it. The change is not undone on reading: "a|b"
// comes back as "a_b".
std::string without_bars(std::string field) {
    std::replace(field.begin(), field.end(), '|', '_');
    return field;
}

void drop_trailing_backslashes(std::wstring& path) {
    while (path.size() > 1 && path.back() == L'\\')
        path.pop_back();
}

// The text after the last separator.
std::wstring last_component(std::wstring_view path) {
    const size_t slash = path.find_last_of(L"\\/");
    return std::wstring(slash == std::wstring_view::npos ? path : path.substr(slash + 1));
}

// Length of the root name: a drive ("C:") or the server part of a network
// path ("\\server" or "//server"); the share is an ordinary component, so
// "\\server\share" is named "share".
size_t root_name_length(std::wstring_view path) {
    if (path.size() >= 2 && path[1] == L':')
        return 2;
    if (path.size() >= 2 && isPathSeparator(path[0]) && isPathSeparator(path[1])) {
        // The search starts behind the two leading separators. For "\\server\share" it stops at
        // index 8, the separator before the share.
        const size_t pos = path.find_first_of(L"\\/", 2);
        return pos == std::wstring_view::npos ? path.size() : pos;
    }
    return 0;
}

}  // namespace

std::string PathPreset::serialize() const {
    return without_bars(name) + "|" + without_bars(leftPath) + "|" + without_bars(rightPath) + "|" +
           without_bars(leftExclude) + "|" + without_bars(rightExclude);
}

std::optional<PathPreset> PathPreset::parse(std::string_view text) {
    std::vector<std::string> pieces;
    size_t start = 0;
    while (true) {
        const size_t bar = text.find('|', start);
        // Empty fields are kept as pieces, so "n|C:\a|||" gives five of them, the last three
        // empty, and is accepted.
        pieces.emplace_back(text.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
        if (bar == std::string_view::npos)
            break;
        start = bar + 1;
        if (pieces.size() == 5)
            return std::nullopt;  // a fifth "|"
    }
    if (pieces.size() != 5)
        return std::nullopt;
    PathPreset preset{pieces[0], pieces[1], pieces[2], pieces[3], pieces[4]};
    if (preset.name.empty() || (preset.leftPath.empty() && preset.rightPath.empty()))
        return std::nullopt;
    return preset;
}

// Entries that do not parse are skipped, so an index into the result need not match the index in
// the history list.
std::vector<PathPreset> PathPreset::loadAll(const HistoryList& presets) {
    std::vector<PathPreset> result;
    for (const std::string& entry : presets.entries)
        if (auto preset = parse(entry))
            result.push_back(std::move(*preset));
    return result;
}

std::wstring PathPreset::foldText(std::string_view text) {
    std::wstring wide = str::to_utf16(text);
    const size_t first = wide.find_first_not_of(L" \t");
    if (first == std::wstring::npos)
        return {};
    // The early return above ensures that a last non-blank character exists. " C:\Data " becomes
    // "c:\data".
    wide = wide.substr(first, wide.find_last_not_of(L" \t") - first + 1);
    for (wchar_t& c : wide)
        c = static_cast<wchar_t>(std::towlower(c));
    return wide;
}

std::wstring PathPreset::comparablePath(std::string_view path) {
    std::wstring result = foldText(path);
    std::replace(result.begin(), result.end(), L'/', L'\\');
    drop_trailing_backslashes(result);
    if (result.size() > 4 && result.ends_with(L"\\*.*"))
        result.resize(result.size() - 4);
    else if (result.size() > 2 && result.ends_with(L"\\*"))
        result.resize(result.size() - 2);
    drop_trailing_backslashes(result);
    return result;
}

// The name takes no part, so two presets with different names are equal when paths and patterns
// match. Case, outer blanks, slash direction and a closing "\*" or "\*.*" make no difference to
// the paths.
bool PathPreset::equals(const PathPreset& other) const {
    return comparablePath(leftPath) == comparablePath(other.leftPath) &&
           comparablePath(rightPath) == comparablePath(other.rightPath) &&
           foldText(leftExclude) == foldText(other.leftExclude) &&
           foldText(rightExclude) == foldText(other.rightExclude);
}

std::string PathPreset::shortName(std::string_view path) {
    const std::wstring wide = str::to_utf16(path);
    std::wstring_view rest = wide;
    rest.remove_prefix(root_name_length(rest));
    while (!rest.empty() && isPathSeparator(rest.front()))
        rest.remove_prefix(1);
    std::wstring_view trimmed = rest;
    std::wstring component = last_component(rest);
    // A closing separator leaves the last component empty: "C:\Work\src\" is trimmed to "Work\src"
    // and gives "src". A bare root such as "C:\" has no component at all and is returned
    // unchanged.
    if (component.empty()) {
        while (!trimmed.empty() && isPathSeparator(trimmed.back()))
            trimmed.remove_suffix(1);
        component = last_component(trimmed);
    }
    if (component.empty())
        return std::string(path);
    // A mask says little alone, so its folder is put in front. For "C:\Work\*.txt" the 5
    // characters of the mask are cut from "Work\*.txt", which leaves "Work\" and gives
    // "Work\*.txt". "C:\*.*" has no folder to show and stays "*.*".
    if (component.find_first_of(L"*?") != std::wstring::npos) {
        const std::wstring_view folder = trimmed.substr(0, trimmed.size() - std::min(trimmed.size(), component.size()));
        std::wstring_view folderTrimmed = folder;
        while (!folderTrimmed.empty() && isPathSeparator(folderTrimmed.back()))
            folderTrimmed.remove_suffix(1);
        const std::wstring parent = last_component(folderTrimmed);
        return str::to_utf8(parent.empty() ? component : parent + L"\\" + component);
    }
    return str::to_utf8(component);
}
