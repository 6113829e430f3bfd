#pragma once
// The program's version: one constant of the build for every place that
// names it (version box, reports, console modes).

namespace program_version {

inline constexpr int kMajor = 2;
inline constexpr int kMinor = 0;
inline constexpr int kPatch = 3;
// Major and minor joined by a point, as reports and console modes show it.
inline constexpr char kShort[] = "2.0";

}  // namespace program_version
