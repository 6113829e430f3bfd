#pragma once
// Tests on the raw argument vector of the process, before any parsing.
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace args {

// True when an argument after the program path equals one of the names,
// ignoring ASCII case.
bool any_equals(int argc, char** argv, std::initializer_list<std::string_view> names);

// The process command line as UTF-8 arguments, the program first; empty when
// the system cannot split it.
std::vector<std::string> utf8_process_arguments();

// The arguments after the program that may name a path: those that do not
// begin like an option ('-' or '/'), as UTF-16.
std::vector<std::wstring> path_arguments(const std::vector<std::string>& arguments);

}  // namespace args
