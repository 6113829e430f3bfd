#pragma once
// The program a command line names, found as the user meant it rather than
// as CreateProcessW would look for it: an absolute path as written, a
// relative path from the current folder, and a bare name in the system
// folders and on PATH, never in the current folder (which may be one anyone
// can write to: a program lying there under the name of a system program
// would run in its place), as Windows does with
// NoDefaultCurrentDirectoryInExePath.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace proc {

// The program of a command line as CreateProcessW reads it: up to the
// closing quote when it starts with one, else up to the first blank or tab.
std::wstring_view program_of(std::wstring_view commandLine);

// What follows the program in a command line, as it is (from the closing
// quote's next character, or the blank after a bare name).
std::wstring_view arguments_of(std::wstring_view commandLine);

// The command line that starts `program` (a full path) with the arguments
// of `commandLine`: the path, quoted, as its first word. cmd, which runs a
// batch file, reads the first word again and would look a bare name up
// anew, the current folder first.
std::wstring command_line_for(const std::wstring& program, std::wstring_view commandLine);

// A .bat or .cmd file, which Windows hands to cmd to run.
bool is_batch_file(std::wstring_view path);

// A path completed from the current folder; empty when it cannot be.
std::wstring full_path_of(const std::wstring& path);

// The entries of a ';'-separated list such as PATH or PATHEXT, each without
// its quotes; empty entries are left out.
std::vector<std::wstring> split_path_list(std::wstring_view list);

// A file, not a folder, is at the path.
bool is_program_file(const std::wstring& path);

// An environment variable's value; empty when it is not set.
std::wstring environment_variable(const wchar_t* name);

struct FoundProgram {
    std::wstring path;   // the full path of the program file; empty when none was found
    uint32_t error = 0;  // the Windows error code when none was found
    std::string where;   // where it was looked for, when none was found
};

// A name without an extension gets ".exe", as CreateProcessW gives it.
FoundProgram find_program(std::wstring_view commandLine);

}  // namespace proc
