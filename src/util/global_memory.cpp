/*
 * Allocates a movable global block, locks it on request, and on destruction unlocks it and frees
 * it unless it was handed over.
 */
#include "util/global_memory.h"

#include <stdexcept>

#include "util/windows_error.h"

GlobalMemory::GlobalMemory(size_t bytes) {
    handle = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (handle == nullptr)
        throw WindowsError::fromLastError();
}

GlobalMemory::~GlobalMemory() {
    if (handle == nullptr)
        return;
    // A block that was handed over is still unlocked here; only the free is skipped.
    if (locked != nullptr)
        GlobalUnlock(handle);
    if (!handedOver)
        GlobalFree(handle);
}

void* GlobalMemory::lock() {
    if (handle == nullptr)
        throw std::logic_error("heap allocation error");
    locked = GlobalLock(handle);
    if (locked == nullptr)
        throw WindowsError::fromLastError();
    return locked;
}
