#pragma once
// A volume a test stands in for beneath a file's writes: each write takes at
// most `perWrite` bytes and reports success, as Wine's does on a nearly full
// volume, and once `room` bytes are taken a write takes nothing and fails
// with ERROR_DISK_FULL. What it takes reaches the file.
#include <windows.h>

#include <algorithm>
#include <cstddef>

#include "util/write_all.h"

namespace testing_support {

class ShortVolume {
public:
    ShortVolume(size_t room, size_t perWrite) : room_(room), perWrite_(perWrite) {}

    FileWriteCall call() {
        return [this](HANDLE file, const void* data, DWORD size, DWORD& taken) {
            taken = 0;
            const size_t take = std::min({static_cast<size_t>(size), perWrite_, room_ - std::min(room_, taken_)});
            if (take == 0 && size > 0) {
                SetLastError(ERROR_DISK_FULL);
                return false;
            }
            if (!WriteFile(file, data, static_cast<DWORD>(take), &taken, nullptr))
                return false;
            taken_ += taken;
            return true;
        };
    }
    size_t taken() const { return taken_; }

private:
    size_t room_;
    size_t perWrite_;
    size_t taken_ = 0;
};

}  // namespace testing_support
