#pragma once
// What a look at a file shown earlier found: whether someone else changed or
// removed it since it was read.
#include <cstdint>

enum class ChangeCheck : int32_t {
    NotPossible = -1,  // nothing read, or nothing remembered of it
    Unchanged = 0,
    Gone = 1,
    Changed = 2,
    Failed = 3,  // the look itself failed (logged)
};
