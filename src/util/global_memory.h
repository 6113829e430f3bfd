#pragma once
// Owner of one movable global memory block (clipboard data, printer settings).
#include <windows.h>

#include <optional>

#include "util/win_error.h"

class GlobalMemory {
public:
    explicit GlobalMemory(size_t bytes);
    ~GlobalMemory();
    GlobalMemory(const GlobalMemory&) = delete;
    GlobalMemory& operator=(const GlobalMemory&) = delete;

    // Locks the block and returns its address; throws on failure.
    void* lock();

    HGLOBAL handle = nullptr;
    // Set when the system took the block (the clipboard): it is then not freed here.
    bool handedOver = false;
    void* locked = nullptr;
    std::optional<WinError> lastError;
};
