#pragma once
// Owners of kernel handles. Calls that fail give null (CreateMutex,
// CreateEvent, OpenProcess ...) or INVALID_HANDLE_VALUE (CreateFile,
// FindFirstFile), so each kind has its own empty value.
#include <windows.h>

#include "util/unique_handle.h"

// A mutex, event, process or thread handle: null when empty, CloseHandle.
struct KernelHandleTraits {
    using Handle = HANDLE;
    static Handle invalid() noexcept { return nullptr; }
    static bool close(Handle handle) noexcept { return CloseHandle(handle) != FALSE; }
};

// A file or folder opened with CreateFile: INVALID_HANDLE_VALUE when empty.
struct FileHandleTraits {
    using Handle = HANDLE;
    static Handle invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static bool close(Handle handle) noexcept { return CloseHandle(handle) != FALSE; }
};

// A search started with FindFirstFile, ended with FindClose.
struct FindHandleTraits {
    using Handle = HANDLE;
    static Handle invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static bool close(Handle handle) noexcept { return FindClose(handle) != FALSE; }
};

using KernelHandle = UniqueHandle<KernelHandleTraits>;
using FileHandle = UniqueHandle<FileHandleTraits>;
using FindHandle = UniqueHandle<FindHandleTraits>;
