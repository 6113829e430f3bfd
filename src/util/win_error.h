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

// A system message ends with a line end (CR LF on Windows, LF under Wine, at
// times more than one): every CR and LF at its very end is removed, so that a
// message quoted in a line ends where its text does.
std::string trim_trailing_line_ends(std::string message);
