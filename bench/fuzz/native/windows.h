#pragma once
// The few Windows calls the picture path makes, over this Linux host's own,
// for the native fuzzing build alone (bench/fuzz-images.sh): files opened
// and read by position, their size, the thread's last error and a
// thread-local slot. A handle is the file descriptor.
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

// As FreeImage.h gives them on this host, so both may be included.
typedef int32_t BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef void* HANDLE;
typedef void* LPVOID;

#ifndef FALSE
#define FALSE 0
#endif
#ifndef TRUE
#define TRUE 1
#endif

#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(intptr_t{-1}))
#define GENERIC_READ 0x80000000u
#define FILE_SHARE_READ 0x1u
#define FILE_SHARE_WRITE 0x2u
#define FILE_SHARE_DELETE 0x4u
#define OPEN_EXISTING 3u
#define FILE_ATTRIBUTE_NORMAL 0x80u
#define TLS_OUT_OF_INDEXES 0xFFFFFFFFu
#define ERROR_FILE_NOT_FOUND 2u
#define ERROR_READ_FAULT 30u

union LARGE_INTEGER {
    int64_t QuadPart;
};

struct OVERLAPPED {
    uintptr_t Internal;
    uintptr_t InternalHigh;
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
};

namespace native_windows {
inline thread_local DWORD lastError = 0;
inline int fdOf(HANDLE handle) {
    return static_cast<int>(reinterpret_cast<intptr_t>(handle));
}
}  // namespace native_windows

inline DWORD GetLastError() {
    return native_windows::lastError;
}

inline void SetLastError(DWORD error) {
    native_windows::lastError = error;
}

// The path is ASCII here: the fuzzing target names a descriptor under /proc.
inline HANDLE CreateFileW(const wchar_t* path, DWORD, DWORD, void*, DWORD, DWORD, HANDLE) {
    std::string narrow;
    for (const wchar_t* c = path; *c != 0; ++c)
        narrow.push_back(static_cast<char>(*c));
    const int fd = open(narrow.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return reinterpret_cast<HANDLE>(intptr_t{fd});
}

inline BOOL CloseHandle(HANDLE handle) {
    return close(native_windows::fdOf(handle)) == 0 ? TRUE : FALSE;
}

inline BOOL FindClose(HANDLE) {
    return FALSE;
}

inline BOOL GetFileSizeEx(HANDLE handle, LARGE_INTEGER* size) {
    struct stat facts {};
    if (fstat(native_windows::fdOf(handle), &facts) != 0)
        return FALSE;
    size->QuadPart = facts.st_size;
    return TRUE;
}

inline BOOL ReadFile(HANDLE handle, void* buffer, DWORD bytes, DWORD* got, OVERLAPPED* at) {
    const off_t offset = static_cast<off_t>((uint64_t{at->OffsetHigh} << 32) | at->Offset);
    const ssize_t read = pread(native_windows::fdOf(handle), buffer, bytes, offset);
    if (read < 0) {
        SetLastError(ERROR_READ_FAULT);
        *got = 0;
        return FALSE;
    }
    *got = static_cast<DWORD>(read);
    return TRUE;
}

inline DWORD TlsAlloc() {
    pthread_key_t key;
    return pthread_key_create(&key, nullptr) == 0 ? static_cast<DWORD>(key) : TLS_OUT_OF_INDEXES;
}

inline void* TlsGetValue(DWORD index) {
    return pthread_getspecific(static_cast<pthread_key_t>(index));
}

inline BOOL TlsSetValue(DWORD index, void* value) {
    return pthread_setspecific(static_cast<pthread_key_t>(index), value) == 0 ? TRUE : FALSE;
}
