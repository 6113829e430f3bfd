#pragma once
// Points standard output at another handle for the life of the object, for
// tests of what the console modes print.
#include <windows.h>

namespace testing_support {

class StdoutRedirect {
public:
    explicit StdoutRedirect(HANDLE target) : saved_(GetStdHandle(STD_OUTPUT_HANDLE)) {
        SetStdHandle(STD_OUTPUT_HANDLE, target);
    }
    ~StdoutRedirect() { SetStdHandle(STD_OUTPUT_HANDLE, saved_); }
    StdoutRedirect(const StdoutRedirect&) = delete;
    StdoutRedirect& operator=(const StdoutRedirect&) = delete;

private:
    HANDLE saved_;
};

}  // namespace testing_support
