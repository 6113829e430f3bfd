#pragma once
// Ownership of a Windows mutex taken by waiting for it, given back with
// ReleaseMutex when the hold ends. The handle stays with its own owner, which
// must outlive the hold: closing a mutex does not release it.
#include <windows.h>

class MutexHold {
public:
    MutexHold() noexcept = default;
    // Waits up to waitMs; a mutex left by an owner that ended without giving
    // it back counts as taken. A null mutex is never taken.
    MutexHold(HANDLE mutex, DWORD waitMs) noexcept;
    MutexHold(MutexHold&& other) noexcept;
    MutexHold& operator=(MutexHold&& other) noexcept;
    MutexHold(const MutexHold&) = delete;
    MutexHold& operator=(const MutexHold&) = delete;
    ~MutexHold() { release(); }

    bool owned() const noexcept { return mutex_ != nullptr; }
    void release() noexcept;

private:
    HANDLE mutex_ = nullptr;  // set only while owned
};
