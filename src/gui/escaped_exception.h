#pragma once
// The one place where an exception that reached a window procedure is
// reported: always logged, shown in a box at most once every 10 seconds and
// never while such a box is still open.
#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

// Never throws: it runs at the window procedure's boundary.
void reportEscapedException(HWND owner, std::string_view text) noexcept;

// Receives each "unhandled exception in window procedure: {}" line, to be
// logged at error level. Returns the previous receiver; empty logs nothing.
using WindowErrorLog = std::function<void(const std::string& line)>;
WindowErrorLog set_window_error_log(WindowErrorLog log);

// The monotonic clock the 10 seconds are measured on. Returns the previous
// one; empty restores std::chrono::steady_clock. Times of two clocks do not
// compare, so a new clock also forgets when the last box was shown.
using MonotonicClock = std::function<std::chrono::nanoseconds()>;
MonotonicClock set_error_box_clock(MonotonicClock clock);
