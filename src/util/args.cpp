/*
 * Examines the process arguments before parsing: a name search over the narrow vector, a UTF-8
 * copy of the whole command line, and a filter that picks possible paths from such a copy.
 */
#include "util/args.h"

#include <windows.h>
#include <shellapi.h>

#include "util/str.h"

namespace args {

bool any_equals(int argc, char** argv, std::initializer_list<std::string_view> names) {
    for (int i = 1; i < argc; ++i)
        for (std::string_view name : names)
            if (argv[i] != nullptr && str::equals_ignoring_ascii_case(argv[i], name))
                return true;
    return false;
}

std::vector<std::string> utf8_process_arguments() {
    std::vector<std::string> arguments;
    int count = 0;
    // Splitting the UTF-16 command line keeps characters that a narrow argv in the ANSI code page
    // would lose.
    if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 0; i < count; ++i)
            arguments.push_back(str::to_utf8(wide[i]));
        // The pointers and their strings share one block, so a single LocalFree ends both.
        LocalFree(wide);
    }
    return arguments;
}

std::vector<std::wstring> path_arguments(const std::vector<std::string>& arguments) {
    std::vector<std::wstring> paths;
    // Index 0 is the program: {"app", "-v", "", "a.txt"} gives only "a.txt".
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (!argument.empty() && argument[0] != '-' && argument[0] != '/')
            paths.push_back(str::to_utf16(argument));
    }
    return paths;
}

}  // namespace args
