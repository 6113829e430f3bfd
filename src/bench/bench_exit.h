#pragma once
// Exit codes of the /benchmark mode; scripts test them.
#include "util/exit_codes.h"

namespace bench {

inline constexpr int kExitSuccess = 0;
// An analysis failed, the CSV file could not be written, or an internal error.
inline constexpr int kExitFailed = 1;
// The command line is refused: a path missing or not found, an unknown
// option, a value out of range or not a number, a refused --cache. The
// value every mode gives a command-line error.
inline constexpr int kExitUsage = exit_code::CommandLineError;

}  // namespace bench
