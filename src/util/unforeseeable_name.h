#pragma once
// Part of a name for a file the program makes where others may write too:
// random, so no one can plant a file or link at it in advance.
#include <string>

// 16 random hexadecimal digits, new at every call.
std::wstring unforeseeable_name_part();
