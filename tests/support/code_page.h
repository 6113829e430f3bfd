#pragma once
// Tests whose fixtures spell ANSI text in Windows-1252 run their ANSI cases
// only where the system code page is that one.
#include <windows.h>

namespace testing_support {

inline bool ansi_is_windows_1252() { return GetACP() == 1252; }

}  // namespace testing_support
