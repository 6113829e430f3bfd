#pragma once
// A whole buffer written to a file. A write may take only part of what it is
// given and report success (Wine's does on a nearly full volume): the rest is
// written again, and the write that then fails gives the system's reason.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>

// One write as WriteFile makes it: false with the last error set, or true
// with the number of bytes it took in `taken`.
using FileWriteCall = std::function<bool(HANDLE file, const void* data, DWORD size, DWORD& taken)>;

// The system's own write.
bool system_write(HANDLE file, const void* data, DWORD size, DWORD& taken);

// Writes all `size` bytes at the file's pointer; ERROR_SUCCESS, or the
// Windows error of the write that failed. A write that takes nothing and
// reports no error leaves the rest unwritten as a full disk does.
uint32_t write_all(HANDLE file, const void* data, size_t size, const FileWriteCall& write);
uint32_t write_all(HANDLE file, const void* data, size_t size);
