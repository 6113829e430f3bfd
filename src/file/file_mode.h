#pragma once
#include <cstdint>

enum class FileMode : int32_t {
    Read = 0,
    Write = 1,
};
