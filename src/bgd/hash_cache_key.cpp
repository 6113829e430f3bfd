#include "bgd/hash_cache_key.h"

#include <windows.h>

#include <exception>
#include <optional>
#include <string_view>
#include <vector>

#include "file/folder_identity.h"
#include "file/handle_facts.h"
#include "file/long_path.h"

namespace {

// How the system's final path of a folder on a share begins.
constexpr std::wstring_view kExtendedSharePrefix = L"\\\\?\\UNC\\";

bool ends_a_name(wchar_t c) {
    return c == L'\\' || c == L'/';
}

// A volume's root keeps its separator ("C:\"); other paths lose theirs.
std::wstring without_trailing_separators(std::wstring path) {
    while (path.size() > 1 && ends_a_name(path.back()) && !(path.size() == 3 && path[1] == L':'))
        path.pop_back();
    return path;
}

// The dots and spaces that end a name.
std::wstring_view name_end(std::wstring_view name) {
    const size_t stem = name.find_last_not_of(L". ");
    return stem == std::wstring_view::npos ? std::wstring_view() : name.substr(stem + 1);
}

// An extended-length path taken apart: its volume with the prefix before
// it ("\\?\C:", "\\?\UNC\server\share"), then the names below it.
struct PathNames {
    std::wstring_view volume;
    std::vector<std::wstring_view> names;
};

PathNames names_of(std::wstring_view path) {
    const bool share = path.starts_with(kExtendedSharePrefix);
    size_t volumeEnd = share                                   ? kExtendedSharePrefix.size()
                       : path.starts_with(kExtendedPathPrefix) ? kExtendedPathPrefix.size()
                                                               : 0;
    // A share's volume is two names, a drive's one.
    for (int volumeNames = share ? 2 : 1; volumeNames > 0 && volumeEnd < path.size(); --volumeNames) {
        const size_t separator = path.find_first_of(L"\\/", volumeEnd);
        volumeEnd = separator == std::wstring_view::npos ? path.size() : separator + (volumeNames > 1 ? 1 : 0);
    }
    PathNames taken{path.substr(0, volumeEnd), {}};
    for (std::wstring_view rest = path.substr(volumeEnd); !rest.empty();) {
        const size_t separator = rest.find_first_of(L"\\/");
        if (separator != 0)
            taken.names.push_back(rest.substr(0, separator));
        rest.remove_prefix(separator == std::wstring_view::npos ? rest.size() : separator + 1);
    }
    return taken;
}

// `finalPath` (extended-length) with each of its last names spelt with the
// dots and spaces that end the same name in `given` (extended-length too),
// for as long as the two paths name the same names from their ends. Wine's
// final paths leave those ends out, where "y " and "y" are two folders.
std::wstring with_name_ends_of(std::wstring_view finalPath, std::wstring_view given) {
    const PathNames finalNames = names_of(finalPath);
    const PathNames givenNames = names_of(given);
    // A volume's root has no name to spell otherwise.
    if (finalNames.names.empty())
        return std::wstring(finalPath);
    std::vector<std::wstring> spelt(finalNames.names.begin(), finalNames.names.end());
    for (size_t f = spelt.size(), g = givenNames.names.size(); f > 0 && g > 0; --f, --g) {
        const std::wstring_view finalName = finalNames.names[f - 1];
        const std::wstring_view givenName = givenNames.names[g - 1];
        if (!same_final_name(finalName, givenName))
            break;
        spelt[f - 1].resize(finalName.size() - name_end(finalName).size());
        spelt[f - 1] += name_end(givenName);
    }
    std::wstring path(finalNames.volume);
    for (const std::wstring& name : spelt)
        path = joinPath(path, name);
    return path;
}

// The final path of an existing folder, plain, where that path leads back to
// the folder `extended` opens; none otherwise. A path the system gives with
// a name's end left out (as Wine does) would name another folder, or none.
std::optional<std::wstring> final_spelling(const std::wstring& extended) {
    const std::optional<FolderPlace> place = folderPlace(extended);
    if (!place || place->finalPath.empty())
        return std::nullopt;
    const std::wstring spelled = with_name_ends_of(withExtendedPrefix(place->finalPath), extended);
    if (!spelled.starts_with(kExtendedPathPrefix) || folderIdentity(spelled) != place->identity)
        return std::nullopt;
    return toPlainPath(spelled);
}

}  // namespace

std::wstring hash_cache_folder_spelling(const std::wstring& folder) {
    if (folder.empty())
        return folder;
    std::wstring extended;
    try {
        extended = toExtendedLengthPath(folder);
    } catch (const std::exception&) {
        return without_trailing_separators(folder);
    }
    return without_trailing_separators(final_spelling(extended).value_or(toPlainPath(extended)));
}

std::wstring hash_cache_file_spelling(const std::wstring& file) {
    // Taken apart in the extended form: formed again, a plain folder path
    // whose last name ends in a space or dot would name another folder.
    std::wstring extended;
    try {
        extended = toExtendedLengthPath(file);
    } catch (const std::exception&) {
        return without_trailing_separators(file);
    }
    while (extended.size() > kExtendedPathPrefix.size() && ends_a_name(extended.back()))
        extended.pop_back();
    const size_t separator = extended.find_last_of(L"\\/");
    if (separator == std::wstring::npos || separator < kExtendedPathPrefix.size())
        return toPlainPath(extended);
    std::wstring folder = extended.substr(0, separator);
    // The folder of "C:\name" is the volume's root, which keeps its separator.
    if (folder.back() == L':')
        folder += L'\\';
    return joinPath(hash_cache_folder_spelling(folder), std::wstring_view(extended).substr(separator + 1));
}
