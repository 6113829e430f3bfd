#pragma once
// Opening a file by its file index where no name of it is known: after a
// step took away one name of a file that has others, what the step left on
// the file can only be read through a handle opened this way.
#include <cstdint>

#include <windows.h>

#include "util/kernel_handle.h"

// Opens the file whose index is `index` on the volume of the folder open as
// `folder`, to read its attributes and times (others may go on doing
// anything with it); empty with `error` set. Under Wine the file is looked
// for by one of its names below that folder only, folder by folder.
FileHandle open_by_index(HANDLE folder, uint64_t index, uint32_t& error);
