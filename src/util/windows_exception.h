#pragma once
// Failed Windows calls that report through the last error. what() is the
// error's text "Error ({}): {}", or "{context}: {text}" with a context.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "util/stack_capture.h"
#include "util/win_error.h"

class WindowsException : public std::runtime_error {
public:
    explicit WindowsException(const WinError& error);
    WindowsException(const WinError& error, const std::string& context);
    // A message alone; the error code is then 0.
    explicit WindowsException(const std::string& message);

    // The description of GetLastError() at the call.
    static WindowsException fromLastError();

    uint32_t code() const noexcept { return code_; }
    const CapturedStack& stack() const noexcept { return stack_; }

private:
    uint32_t code_ = 0;
    CapturedStack stack_;
};
