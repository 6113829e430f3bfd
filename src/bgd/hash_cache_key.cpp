#include "bgd/hash_cache_key.h"

#include <windows.h>

#include <exception>
#include <string_view>

#include "file/handle_facts.h"
#include "file/long_path.h"
#include "util/kernel_handle.h"

namespace {

bool ends_a_name(wchar_t c) {
    return c == L'\\' || c == L'/';
}

// A volume's root keeps its separator ("C:\"); other paths lose theirs.
std::wstring without_trailing_separators(std::wstring path) {
    while (path.size() > 1 && ends_a_name(path.back()) && !(path.size() == 3 && path[1] == L':'))
        path.pop_back();
    return path;
}

// The full path as given, "." and ".." resolved, plain; the path unchanged
// when none can be formed.
std::wstring full_spelling(const std::wstring& path) {
    try {
        return toPlainPath(toExtendedLengthPath(path));
    } catch (const std::exception&) {
        return path;
    }
}

// The final path of an existing folder (or file), plain; empty when it
// cannot be opened.
std::wstring final_spelling(const std::wstring& extended) {
    const FileHandle opened(CreateFileW(extended.c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!opened)
        return {};
    uint32_t error = 0;
    const std::wstring spelled = final_path_of(opened.get(), error);
    return spelled.empty() ? spelled : toPlainPath(spelled);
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
    const std::wstring resolved = final_spelling(extended);
    return without_trailing_separators(resolved.empty() ? toPlainPath(extended) : resolved);
}

std::wstring hash_cache_file_spelling(const std::wstring& file) {
    std::wstring full = without_trailing_separators(full_spelling(file));
    const size_t separator = full.find_last_of(L"\\/");
    if (separator == std::wstring::npos)
        return full;
    // The folder of "C:\name" is the volume's root, which keeps its separator.
    const std::wstring folder = full.substr(0, separator == 2 && full[1] == L':' ? separator + 1 : separator);
    return joinPath(hash_cache_folder_spelling(folder), std::wstring_view(full).substr(separator + 1));
}
