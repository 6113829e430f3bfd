#pragma once
// Whether cmd, running a converter, expands "!NAME!" in the paths it is
// given: only with delayed expansion on, which cmd's /v switch turns on for
// the command, the system's default (the Command Processor's
// DelayedExpansion setting) for every cmd, and "setlocal
// EnableDelayedExpansion" inside a batch file. Such a rule must never be
// given a path holding '!'.
#include <cstddef>
#include <optional>
#include <string_view>

namespace conv {

// How much of a batch file is read for the line that turns it on; a larger
// one is taken to turn it on.
inline constexpr size_t kBatchFileReadLimit = size_t{1} << 20;

// cmd's switches as cmd reads them from its arguments: a '/' and a letter
// in either case, wherever they stand and glued to what comes before or
// after (/d/v:on/c), up to /c, /k or /r, which start the command.
struct CmdSwitches {
    // Set by the last /v: off for "/v:off", on for any other value ("on",
    // "yes") or none.
    std::optional<bool> delayedExpansion;
    // Where the command cmd runs starts; the end when there is none.
    size_t commandStart = 0;
};
CmdSwitches read_cmd_switches(std::wstring_view arguments);

// True when the template runs through cmd (runs_through_cmd) and delayed
// expansion may be on for it, also inside a batch file that any word of the
// command names, found as cmd finds it.
bool expands_exclamation_marks(std::wstring_view commandTemplate);

}  // namespace conv
