/*
 * Checks each range against the size taken at the open before it reads; a failed open leaves size
 * 0, so no byte can be read.
 */
#include "file/executable_bytes.h"

#include <exception>

ExecutableBytes::ExecutableBytes(const std::filesystem::path& path) {
    try {
        reader_.open(path, FileMode::Read);
    } catch (const std::exception&) {
    }
}

bool ExecutableBytes::read(uint64_t offset, void* into, uint64_t count) {
    if (!holds(offset, count))
        return false;
    return count == 0 || reader_.readAt(into, static_cast<int64_t>(count), static_cast<int64_t>(offset)) == 0;
}
