/*
 * Logs an exception that reached a window procedure and then decides whether to show a box for it.
 * One function-local object holds the log, the clock and the box state for the report and both
 * setters. Logging has its own try block, so a log that throws does not cost the user the box.
 */
#include "gui/escaped_exception.h"

#include <fmt/format.h>

#include <optional>
#include <utility>

#include "gui/message_box.h"

namespace {

constexpr std::chrono::nanoseconds box_interval = std::chrono::seconds(10);

// UI thread only, like the window procedures that report here.
struct ErrorBoxState {
    WindowErrorLog log;
    MonotonicClock clock;
    bool showing = false;
    std::optional<std::chrono::nanoseconds> lastShown;
};

ErrorBoxState& state() {
    static ErrorBoxState instance;
    return instance;
}

std::chrono::nanoseconds now() {
    if (state().clock)
        return state().clock();
    return std::chrono::steady_clock::now().time_since_epoch();
}

// Clears the flag on leaving the scope, even when showing the box throws; otherwise no later box
// could open.
class ShowingMark {
public:
    ShowingMark() { state().showing = true; }
    ~ShowingMark() { state().showing = false; }
    ShowingMark(const ShowingMark&) = delete;
    ShowingMark& operator=(const ShowingMark&) = delete;
};

}  // namespace

void reportEscapedException(HWND owner, std::string_view text) noexcept {
    ErrorBoxState& s = state();
    try {
        if (s.log)
            s.log(fmt::format("unhandled exception in window procedure: {}", text));
    } catch (...) {
    }
    try {
        const std::chrono::nanoseconds time = now();
        // An open box keeps dispatching messages, so another failure can arrive here before the
        // first call has returned.
        if (s.showing)
            return;
        // The very first failure always gets its box, whatever the clock reads.
        if (s.lastShown && time - *s.lastShown < box_interval)
            return;
        ShowingMark mark;
        // Taken before the box opens, so the interval runs from its opening: after a box at 5 s, a
        // failure at 14 s is only logged, while one at 15 s may show a box.
        s.lastShown = time;
        win::message_box(owner, fmt::format("An unexpected error occurred:\n\n{}", text), "Corvanta", MB_ICONERROR);
    } catch (...) {
    }
}

WindowErrorLog set_window_error_log(WindowErrorLog log) {
    return std::exchange(state().log, std::move(log));
}

MonotonicClock set_error_box_clock(MonotonicClock clock) {
    state().lastShown.reset();
    return std::exchange(state().clock, std::move(clock));
}
