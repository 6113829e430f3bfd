#pragma once
// The /apply-update mode: installs a downloaded update and restarts the program.

namespace update_apply {

// "/apply-update" anywhere after the program path, ignoring case.
bool is_requested(int argc, char** argv);
// Reads its arguments from the process command line; exit code 0, 1 or 3.
int run();

}  // namespace update_apply
