/*
 * Lists the existing program files that a command word could stand for. A word with a path in it
 * is resolved on its own, while a bare word is looked up folder by folder, and the first folder
 * with a hit ends the search. The result can hold several files, since the word is tried both as
 * written and with each extension.
 */
#include "conv/cmd_search.h"

#include <windows.h>

#include "util/program_search.h"

namespace conv {
namespace {

// cmd's own list when PATHEXT is not set.
constexpr wchar_t kDefaultPathExtensions[] = L".COM;.EXE;.BAT;.CMD";

bool has_extension(std::wstring_view name) {
    // Stopping at separators too keeps a dot in a folder name from counting: "a.b\tool" ends at
    // the backslash and has no extension, nor has "tool.", where nothing follows the dot.
    const size_t dot = name.find_last_of(L".\\/");
    return dot != std::wstring_view::npos && name[dot] == L'.' && dot + 1 < name.size();
}

// The files the name stands for in one folder.
std::vector<std::wstring> files_in(const std::wstring& folder, std::wstring_view name,
                                   const std::vector<std::wstring>& extensions) {
    // An empty folder means `name` is already a full path, so no separator goes before it.
    std::wstring stem = folder;
    if (!stem.empty() && stem.back() != L'\\' && stem.back() != L'/')
        stem += L'\\';
    stem += name;
    std::vector<std::wstring> found;
    if (has_extension(name) && proc::is_program_file(stem))
        found.push_back(stem);
    for (const std::wstring& extension : extensions)
        if (proc::is_program_file(stem + extension))
            found.push_back(stem + extension);
    return found;
}

}  // namespace

std::vector<std::wstring> files_cmd_may_run(std::wstring_view word) {
    if (word.empty())
        return {};
    std::wstring pathExtensions = proc::environment_variable(L"PATHEXT");
    if (pathExtensions.empty())
        pathExtensions = kDefaultPathExtensions;
    const std::vector<std::wstring> extensions = proc::split_path_list(pathExtensions);

    // The colon catches drive-relative words such as "c:tool", which are not looked up in PATH
    // either.
    if (word.find_first_of(L"\\/:") != std::wstring_view::npos) {
        const std::wstring full = proc::full_path_of(std::wstring(word));
        return full.empty() ? std::vector<std::wstring>{} : files_in(L"", full, extensions);
    }
    // cmd looks in the current folder before PATH, and takes a relative
    // entry of PATH from the current folder.
    std::vector<std::wstring> folders{L"."};
    for (std::wstring& entry : proc::split_path_list(proc::environment_variable(L"PATH")))
        folders.push_back(std::move(entry));
    for (const std::wstring& folder : folders) {
        const std::wstring full = proc::full_path_of(folder);
        if (full.empty())
            continue;
        std::vector<std::wstring> found = files_in(full, word, extensions);
        if (!found.empty())
            return found;
    }
    return {};
}

}  // namespace conv
