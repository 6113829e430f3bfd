/*
 * Builds the exception's text from a WinError, with the context in front if one is given, and
 * keeps the numeric code beside it for callers to test.
 */
#include "util/windows_exception.h"

#include <fmt/format.h>

WindowsException::WindowsException(const WinError& error)
    : std::runtime_error(error.text), code_(error.code) {}

WindowsException::WindowsException(const WinError& error, const std::string& context)
    : std::runtime_error(fmt::format("{}: {}", context, error.text)), code_(error.code) {}

WindowsException::WindowsException(const std::string& message)
    : std::runtime_error(message) {}

WindowsException WindowsException::fromLastError() {
    return WindowsException(WinError::fromLastError());
}
