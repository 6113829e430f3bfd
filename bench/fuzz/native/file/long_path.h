#pragma once
// The native fuzzing build's stand-in: paths on this host need no prefix.
#include <string>

inline std::wstring toExtendedLengthPath(const std::wstring& path) {
    return path;
}
