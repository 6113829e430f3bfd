#pragma once
// The files cmd may run for a word of a command it runs, found as cmd finds
// them: a word naming a folder from the current folder, a bare name in the
// current folder first and then in PATH's folders; the name as written when
// it has an extension, and with each of PATHEXT's extensions.
#include <string>
#include <string_view>
#include <vector>

namespace conv {

// Every file of the first folder that holds one for the word, so the one cmd
// picks (by PATHEXT's order, which differs between systems) is among them.
// Empty when none is found.
std::vector<std::wstring> files_cmd_may_run(std::wstring_view word);

}  // namespace conv
