#pragma once
// The native fuzzing build's stand-in: an error with the thread's last error
// code, a std::system_error as the program's own is.
#include <string>
#include <system_error>

#include <windows.h>

class WindowsError : public std::system_error {
public:
    using std::system_error::system_error;
    static WindowsError fromLastError(const std::string& what) {
        return WindowsError(static_cast<int>(GetLastError()), std::system_category(), what);
    }
};
