#pragma once
// The description of one Windows error code, with the system's message.
#include <cstdint>
#include <string>

struct WinError {
    uint32_t code = 0;
    std::string message;  // UTF-8, without a line end at its end
    std::string text;     // "Error ({}): {}" with code and message

    static WinError fromLastError();
    static WinError fromCode(uint32_t code);
    void set(uint32_t code);
};

// The system messages end with CR LF; one at the very end is removed.
std::string trim_trailing_crlf(std::string message);
