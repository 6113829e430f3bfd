#pragma once
// The /sync mode: synchronises two folders from the command line.

namespace sync {

bool is_requested(int argc, char** argv);
// Runs the mode to its end; reads the process command line itself.
int run();

}  // namespace sync
