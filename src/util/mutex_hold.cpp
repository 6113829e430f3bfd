/*
 * Keeps a mutex handle only after a wait that gave ownership, so a non-null member means one
 * ReleaseMutex is due.
 */
#include "util/mutex_hold.h"

#include <utility>

MutexHold::MutexHold(HANDLE mutex, DWORD waitMs) noexcept {
    if (mutex == nullptr)
        return;
    const DWORD result = WaitForSingleObject(mutex, waitMs);
    if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED)
        mutex_ = mutex;
}

MutexHold::MutexHold(MutexHold&& other) noexcept : mutex_(std::exchange(other.mutex_, nullptr)) {}

MutexHold& MutexHold::operator=(MutexHold&& other) noexcept {
    if (this != &other) {
        release();
        mutex_ = std::exchange(other.mutex_, nullptr);
    }
    return *this;
}

void MutexHold::release() noexcept {
    // Must run on the thread that waited, since Windows ties ownership to it; a second call does
    // nothing.
    if (mutex_ != nullptr)
        ReleaseMutex(std::exchange(mutex_, nullptr));
}
