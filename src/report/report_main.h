#pragma once
// The /report mode: writes a comparison report from the command line.

namespace report {

// Exit codes of the mode; scripts test them.
inline constexpr int kExitNoDifferences = 0;
inline constexpr int kExitDifferences = 1;
inline constexpr int kExitNotWritten = 2;
inline constexpr int kExitBadArguments = 3;

bool is_requested(int argc, char** argv);
// Runs the mode to its end; reads the process command line itself.
int run();

}  // namespace report
