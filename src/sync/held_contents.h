#pragma once
// The contents of a file read through a handle a step holds, to confirm
// that the file still holds what the comparison saw before the step acts on
// it: their XXH3-64 hash, as the hash cache keeps it, and whether the file
// held still while it was read (its size, last-write and change times read
// on the handle before and after).
#include <cstdint>

#include <windows.h>

#include "file/handle_facts.h"
#include "sync/part_copy.h"

namespace sync {

struct HeldContents {
    uint32_t code = 0;       // the Windows error of a read that failed
    bool unchanged = false;  // the file held still and every byte was read
    uint64_t hash = 0;
};

// Reads the file open as `file` (read access, synchronous) from its start
// through `buffer`; `before` are its facts read on that handle before.
HeldContents read_held_contents(HANDLE file, const HandleFacts& before, CopyBuffer& buffer);

}  // namespace sync
