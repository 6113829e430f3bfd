#pragma once
// The /report mode: writes a comparison report from the command line.

namespace report {

bool is_requested(int argc, char** argv);
// Runs the mode to its end; reads the process command line itself.
int run();

}  // namespace report
