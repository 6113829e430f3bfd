#pragma once
// Tests on the raw argument vector of the process, before any parsing.
#include <initializer_list>
#include <string_view>

namespace args {

// True when an argument after the program path equals one of the names,
// ignoring ASCII case.
bool any_equals(int argc, char** argv, std::initializer_list<std::string_view> names);

}  // namespace args

#include <string>
#include <vector>

namespace args {

// The process command line split as the system splits it, each argument in
// UTF-8, the program first; empty when the system cannot split it.
std::vector<std::string> process_arguments_utf8();

}  // namespace args
