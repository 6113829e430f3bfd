#pragma once
// The crash handlers: an unhandled exception, std::terminate or abort() writes the
// crash report (crash_report.h) and ends the process with exit code 5
// (exit_code::Crashed), whatever state the heap or the stack is in.
// - The report takes no heap memory.
// - Every thread keeps stack in reserve for the handler (crash_stack_reserve.h).
// - One thread writes the report; a crash on another thread meanwhile waits
//   for it to end the process.
// - A fault inside the handler ends the process at once, after the line
//   "Crash handler failed while logging crash details." is appended to
//   "crash_report.log" in the current folder; a fault while that line is
//   written ends it without it.
#include <windows.h>

namespace logging {

// How long a crash on one thread waits for the report another thread is
// writing before it ends the process itself.
inline constexpr DWORD kOtherCrashWaitMs = 30000;

// The unhandled-exception filter: writes the report and ends the process. An
// uncaught C++ throw is handed back to the C++ runtime, which then calls
// std::terminate, whose handler reports it with its text.
LONG WINAPI crash_filter(EXCEPTION_POINTERS* info);

// The std::terminate handler: the same report with the exception's text.
[[noreturn]] void crash_on_terminate() noexcept;

// The SIGABRT handler: abort() (a failed assert() among others) is reported
// as a crash, with exit code 5, where the C runtime would end with 3.
void crash_on_abort(int signal);

// Installs the three, the watch for a fault inside them, and the stack reserve of
// the calling thread (other threads get theirs as they start).
void install_crash_handlers();

}  // namespace logging
