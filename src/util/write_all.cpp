/*
 * Repeats a write call until the whole buffer is taken or a write fails, moving the pointer on by
 * what each call took.
 */
#include "util/write_all.h"

#include <algorithm>

namespace {

// WriteFile takes a 32-bit count.
constexpr size_t kMaxWrite = size_t{1} << 30;

}  // namespace

bool system_write(HANDLE file, const void* data, DWORD size, DWORD& taken) {
    taken = 0;
    return WriteFile(file, data, size, &taken, nullptr) != FALSE;
}

uint32_t write_all(HANDLE file, const void* data, size_t size, const FileWriteCall& write) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        DWORD taken = 0;
        if (!write(file, bytes, static_cast<DWORD>(std::min(size, kMaxWrite)), taken)) {
            // A failure that left no last error must not be returned as ERROR_SUCCESS.
            const DWORD error = GetLastError();
            return error != ERROR_SUCCESS ? error : ERROR_WRITE_FAULT;
        }
        // Without this check the loop would repeat forever.
        if (taken == 0)
            return ERROR_DISK_FULL;
        bytes += taken;
        // Keeps `size` from wrapping below zero if a call reports more than it was given.
        size -= std::min<size_t>(taken, size);
    }
    return ERROR_SUCCESS;
}

uint32_t write_all(HANDLE file, const void* data, size_t size) {
    return write_all(file, data, size, system_write);
}
