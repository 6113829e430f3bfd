#pragma once
// Failed COM and system calls: a std::system_error of the system category
// (what() = "text: system message") that remembers where it was thrown.
#include <system_error>

#include "util/stack_capture.h"

class SystemException : public std::system_error {
public:
    SystemException(int code, const char* what);

    const CapturedStack& stack() const noexcept { return stack_; }

private:
    CapturedStack stack_;
};
