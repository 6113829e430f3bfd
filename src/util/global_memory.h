#pragma once
// Owner of one movable global memory block (clipboard data, printer settings).
#include <windows.h>

class GlobalMemory {
public:
    // Throws WindowsError when the system has no such block.
    explicit GlobalMemory(size_t bytes);
    ~GlobalMemory();
    GlobalMemory(const GlobalMemory&) = delete;
    GlobalMemory& operator=(const GlobalMemory&) = delete;

    // Locks the block and returns its address; throws WindowsError on failure.
    void* lock();

    HGLOBAL handle = nullptr;
    // Set when the system took the block (the clipboard): it is then not freed here.
    bool handedOver = false;
    void* locked = nullptr;
};
