#pragma once
// Whether cmd, running a converter, expands "!NAME!" in the paths it is
// given: only with delayed expansion on, which "cmd /v:on" turns on for the
// command, the system's default (the Command Processor's DelayedExpansion
// setting) for every cmd, and "setlocal EnableDelayedExpansion" inside a
// batch file. Such a rule must never be given a path holding '!'.
#include <string_view>

namespace conv {

// How much of a batch file is read for the line that turns it on.
inline constexpr size_t kBatchFileReadLimit = size_t{1} << 20;

// True when the template runs through cmd (runs_through_cmd) and delayed
// expansion may be on for it.
bool expands_exclamation_marks(std::wstring_view commandTemplate);

}  // namespace conv
