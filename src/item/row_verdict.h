#pragma once
// What a folder row's two entries are found to be from their metadata and
// the hashes already known.
#include <cstdint>

enum class RowVerdict : int32_t {
    Same = 0,
    Different = 1,
    NotYetVerified = 2,  // only their content can tell
};
