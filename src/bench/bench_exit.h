#pragma once
// Exit codes of the /benchmark mode; scripts test them.

namespace bench {

inline constexpr int kExitSuccess = 0;
// An analysis failed, the CSV file could not be written, or an internal error.
inline constexpr int kExitFailed = 1;
// Usage error: paths missing, a refused --size or --block, a refused --cache.
inline constexpr int kExitUsage = 2;

}  // namespace bench
