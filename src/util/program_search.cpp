/*
 * Splits a command line into its program word and the rest, and turns that word into the full path
 * of an existing file. find_program passes the word through split_program and
 * with_default_extension, then either completes it as a path or tries it in each folder from
 * search_folders. command_line_for joins a found path to the unchanged arguments. The helpers
 * report a failed system call as an empty string, and no state is kept between calls.
 */
#include "util/program_search.h"

#include <windows.h>

#include <filesystem>
#include <vector>

#include "util/str.h"

namespace proc {
namespace {

bool is_separator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

bool names_a_folder(std::wstring_view program) {
    for (const wchar_t c : program)
        if (is_separator(c))
            return true;
    // "C:name" is a name in the current folder of drive C:.
    return program.size() >= 2 && program[1] == L':';
}

// "C:\..." or "\\server\...": taken as written, whatever the current folder.
bool is_absolute(std::wstring_view path) {
    // "C:tools" has no separator in third place, so it counts as relative and such a PATH entry is
    // dropped.
    const bool drive = path.size() >= 3 && path[1] == L':' && is_separator(path[2]);
    const bool share = path.size() >= 2 && is_separator(path[0]) && is_separator(path[1]);
    return drive || share;
}

std::wstring with_default_extension(std::wstring_view program) {
    std::wstring file(program);
    // Only the last path component counts: "C:\a.b\tool" becomes "C:\a.b\tool.exe", while
    // "tool.com" stays as it is.
    if (!std::filesystem::path(file).has_extension())
        file += L".exe";
    return file;
}

template <typename Call>
std::wstring system_text(Call call) {
    wchar_t buffer[MAX_PATH + 1] = {};
    const UINT length = call(buffer, MAX_PATH + 1);
    // On success the length excludes the terminator, so MAX_PATH is the longest text that fits; a
    // larger number is the size Windows would have needed.
    return length == 0 || length > MAX_PATH ? std::wstring() : std::wstring(buffer, length);
}

// The system folder, the Windows folder, then PATH's absolute folders: an
// empty or relative entry (".") would bring the current folder back.
std::vector<std::wstring> search_folders() {
    std::vector<std::wstring> folders;
    // Taken by value because the elements of a braced list are const and could not be moved from.
    for (std::wstring folder : {system_text(GetSystemDirectoryW), system_text(GetWindowsDirectoryW)})
        if (!folder.empty())
            folders.push_back(std::move(folder));
    for (std::wstring& entry : split_path_list(environment_variable(L"PATH")))
        if (is_absolute(entry))
            folders.push_back(std::move(entry));
    return folders;
}

// Where the program word starts and where what follows it starts.
struct ProgramWord {
    std::wstring_view program;
    size_t argumentsStart = 0;
};

// The word is a view into commandLine, whose text must outlive it. For "a b" -x with its quotes,
// the closing quote is at 4, so the word is a b and the arguments start at 5, with their leading
// blank.
ProgramWord split_program(std::wstring_view commandLine) {
    const size_t start = commandLine.find_first_not_of(L" \t");
    if (start == std::wstring_view::npos)
        return {{}, commandLine.size()};
    if (commandLine[start] == L'"') {
        const size_t close = commandLine.find(L'"', start + 1);
        // Without a closing quote, all the remaining text is the program and no arguments are
        // left.
        if (close == std::wstring_view::npos)
            return {commandLine.substr(start + 1), commandLine.size()};
        return {commandLine.substr(start + 1, close - start - 1), close + 1};
    }
    size_t end = commandLine.find_first_of(L" \t", start);
    if (end == std::wstring_view::npos)
        end = commandLine.size();
    return {commandLine.substr(start, end - start), end};
}

}  // namespace

std::wstring_view program_of(std::wstring_view commandLine) {
    return split_program(commandLine).program;
}

std::wstring_view arguments_of(std::wstring_view commandLine) {
    return commandLine.substr(split_program(commandLine).argumentsStart);
}

std::wstring command_line_for(const std::wstring& program, std::wstring_view commandLine) {
    // A file's path holds no quote, so the quotes alone mark where it ends.
    std::wstring line = L"\"" + program + L"\"";
    // The arguments still carry the blank that separated them, so none is added here.
    line += arguments_of(commandLine);
    return line;
}

bool is_batch_file(std::wstring_view path) {
    // Stopping at separators and colons too keeps a folder's dot from counting: in "C:\a.bat\run"
    // the last hit is the backslash, so the answer is false.
    const size_t dot = path.find_last_of(L".\\/:");
    if (dot == std::wstring_view::npos || path[dot] != L'.')
        return false;
    const std::wstring_view extension = path.substr(dot);
    return str::equals_ignoring_ascii_case(extension, L".bat") || str::equals_ignoring_ascii_case(extension, L".cmd");
}

std::vector<std::wstring> split_path_list(std::wstring_view list) {
    std::vector<std::wstring> entries;
    size_t start = 0;
    // The last entry sets start to size + 1, which ends the loop; an empty list takes one round,
    // whose empty entry is dropped.
    while (start <= list.size()) {
        size_t end = list.find(L';', start);
        if (end == std::wstring_view::npos)
            end = list.size();
        std::wstring entry(list.substr(start, end - start));
        std::erase(entry, L'"');
        if (!entry.empty())
            entries.push_back(std::move(entry));
        start = end + 1;
    }
    return entries;
}

bool is_program_file(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // Tests existence only, not whether the file can run; a failed query counts as no file.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::wstring full_path_of(const std::wstring& path) {
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return {};
    std::wstring full(needed, L'\0');
    const DWORD written = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    // The measuring call counts the terminator and this one does not, so a result that fits is
    // below needed. A larger one means the path grew in between, as after a change of the current
    // folder.
    if (written == 0 || written >= needed)
        return {};
    full.resize(written);
    return full;
}

std::wstring environment_variable(const wchar_t* name) {
    const DWORD needed = GetEnvironmentVariableW(name, nullptr, 0);
    if (needed == 0)
        return {};
    std::wstring value(needed, L'\0');
    const DWORD written = GetEnvironmentVariableW(name, value.data(), needed);
    // Drops the terminator's place, or the whole value when the variable grew between the two
    // calls.
    value.resize(written < needed ? written : 0);
    return value;
}

FoundProgram find_program(std::wstring_view commandLine) {
    FoundProgram found;
    const std::wstring_view program = program_of(commandLine);
    if (program.empty()) {
        found.error = ERROR_INVALID_NAME;
        found.where = "the command names no program";
        return found;
    }
    const std::wstring file = with_default_extension(program);
    const std::string shown = str::to_utf8(std::wstring(program));
    if (names_a_folder(program)) {
        // A path is taken as written; a relative one from the current folder,
        // as the user wrote it so.
        const std::wstring full = full_path_of(file);
        if (!full.empty() && is_program_file(full)) {
            found.path = full;
        } else {
            found.error = ERROR_FILE_NOT_FOUND;
            found.where = "the program \"" + shown + "\" was not found";
        }
        return found;
    }
    for (const std::wstring& folder : search_folders()) {
        std::wstring candidate = folder;
        // back() needs a non-empty folder, which search_folders ensures; a root such as "C:\"
        // already ends in a separator.
        if (!is_separator(candidate.back()))
            candidate += L'\\';
        candidate += file;
        // The first folder that holds the file wins, so the system folders come before PATH; if
        // its full path cannot be formed, the search goes on.
        if (is_program_file(candidate)) {
            found.path = full_path_of(candidate);
            if (!found.path.empty())
                return found;
        }
    }
    found.error = ERROR_FILE_NOT_FOUND;
    found.where = "the program \"" + shown +
                  "\" was not found in the system folders or on PATH; the current folder is not searched";
    return found;
}

}  // namespace proc
