#pragma once
// The /benchmark mode: times the comparison and hashing engines.

namespace bench {

bool wants_hashbench(int argc, char** argv);
bool is_requested(int argc, char** argv);
int run(int argc, char** argv);

}  // namespace bench
