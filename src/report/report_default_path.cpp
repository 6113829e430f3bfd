/*
 * Builds the default location of an exported report: both compared paths are cut down to a name,
 * joined with the local time, and placed under the Documents folder. Everything works on UTF-8
 * views until default_path converts the finished name to UTF-16.
 */
#include "report/report_default_path.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <fmt/format.h>

#include "report/report_time.h"
#include "util/str.h"

namespace report {

namespace {

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

std::string_view last_element(std::string_view path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Keeps the closing separator, so "C:\" does not turn into "C:"; the result is empty for a bare
// name.
std::string_view parent_of(std::string_view path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

std::filesystem::path documents_folder() {
    PWSTR folder = nullptr;
    std::filesystem::path result;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &folder)) && folder != nullptr)
        result = folder;
    // The shell asks for this call whether or not the lookup succeeded, and freeing null does
    // nothing.
    CoTaskMemFree(folder);
    if (result.empty()) {
        std::error_code ignored;
        result = std::filesystem::current_path(ignored);
    }
    return result;
}

}  // namespace

ReportClock system_clock() {
    return {[](const char* pattern) { return local_time_text(pattern); }, [] { return utc_time_text(); }};
}

// "C:\src\*.cpp" is first cut to "C:\src\", then to "C:\src", and gives "src". "C:\" shrinks to
// "C:" and, like a lone "*.cpp", ends as "root".
std::string file_name_part(std::string_view path) {
    if (last_element(path).find('*') != std::string_view::npos)
        path = parent_of(path);
    while (!path.empty() && is_separator(path.back()))
        path.remove_suffix(1);
    std::string part(last_element(path));
    // A drive ("C:") has no name of its own.
    if (part.size() == 2 && part[1] == ':' && path.size() == 2)
        part.clear();
    if (part.empty())
        return "root";
    for (char& c : part) {
        if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos)
            c = '_';
    }
    return part;
}

std::filesystem::path default_path(std::string_view left, std::string_view right, const ReportClock& clock) {
    const std::string name = fmt::format("{}-vs-{}_{}.{}", file_name_part(left), file_name_part(right),
                                         clock.localText("%Y%m%d_%H%M%S"), "html");
    return documents_folder() / str::to_utf16(name);
}

}  // namespace report
