#pragma once
// A failed Windows call, the one exception type for them all: a
// std::system_error that keeps the real code, a Win32 error in the system
// category or an HRESULT in hresult_category(), and remembers where it was
// built. what() is the system's message, after the caller's context if any:
//   "Error (5): Access is denied."           (Win32)
//   "CreateFileW: Error (5): Access is denied."
//   "BindToObject: Error (0x80004002): No such interface supported" (HRESULT)
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "util/stack_capture.h"
#include "util/win_error.h"

// HRESULT codes: value() is the HRESULT itself, message() the system's text.
const std::error_category& hresult_category() noexcept;

// The system's message for a failure's code, without the code: a Win32
// error's, an HRESULT's (one made from a Win32 error as that error's), or,
// for a code of another category, that category's text; in each case without
// the line ends a system message closes with.
std::string system_message(const std::error_code& code);

// The Win32 error a failure's code is: a Win32 error's own, an HRESULT's
// made from a Win32 error as that error; `otherwise` for any other code.
uint32_t windows_code(const std::error_code& code, uint32_t otherwise);

class WindowsError : public std::system_error {
public:
    // The Win32 error that WinError describes.
    explicit WindowsError(const WinError& error, std::string_view context = {});

    static WindowsError fromWin32(uint32_t code, std::string_view context = {});
    // The error GetLastError() gives at the call.
    static WindowsError fromLastError(std::string_view context = {});
    static WindowsError fromHresult(int32_t hresult, std::string_view context = {});

    const char* what() const noexcept override { return text_->c_str(); }
    const CapturedStack& stack() const noexcept { return stack_; }

private:
    WindowsError(std::error_code code, std::string text);

    // Shared, so that copying the exception cannot throw.
    std::shared_ptr<const std::string> text_;
    CapturedStack stack_;
};
