#pragma once
#include <cstdint>

enum class FileMode : int32_t {
    Read = 0,
    Write = 1,  // made or emptied
    // Made, never opened over a file already there: a name chosen as free
    // may have been taken since.
    WriteNew = 2,
};
