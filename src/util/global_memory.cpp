#include "util/global_memory.h"

#include <stdexcept>

GlobalMemory::GlobalMemory(size_t bytes) {
    handle = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (handle == nullptr) {
        lastError = WinError::fromLastError();
        throw std::runtime_error(lastError->text);
    }
}

GlobalMemory::~GlobalMemory() {
    if (handle == nullptr)
        return;
    if (locked != nullptr)
        GlobalUnlock(handle);
    if (!handedOver)
        GlobalFree(handle);
}

void* GlobalMemory::lock() {
    if (handle == nullptr)
        throw std::runtime_error("heap allocation error");
    locked = GlobalLock(handle);
    if (locked == nullptr) {
        lastError = WinError::fromLastError();
        throw std::runtime_error(lastError->text);
    }
    return locked;
}
