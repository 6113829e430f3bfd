#pragma once
// The /benchmark mode: times the comparison and hashing engines.

namespace bench {

bool wants_hashbench(int argc, char** argv);
bool is_requested(int argc, char** argv);
// Runs the mode to its end; reads the process command line itself (UTF-8),
// the narrow arguments serving only when the system cannot split it.
int run(int argc, char** argv);

}  // namespace bench
