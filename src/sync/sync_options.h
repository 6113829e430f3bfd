#pragma once
// The options of the /sync mode. What it does not take (the two folders, the
// compare flags, the program path) stays for the window-mode option parser.
#include <string>
#include <vector>

namespace sync {

struct SyncCliOptions {
    bool mirror = false;
    bool update = false;
    bool execute = false;
    bool content = false;
    bool reverify = false;
    bool permanent = false;
    std::string logFile;  // UTF-8, as typed; empty when none
    std::string error;    // the first option error; empty when valid
};

inline constexpr const char* kUsage =
    "usage: Corvanta /sync <left> <right> (--mirror | --update) [--execute] [--content] [--reverify] "
    "[--permanent] [--log <file>] [compare flags]";

// The arguments are UTF-8, the program path first. On return they hold only
// what was not consumed, in order and unchanged.
SyncCliOptions parse_options(std::vector<std::string>& args);

}  // namespace sync
