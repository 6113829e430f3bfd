#pragma once
// The crash report: when the process dies of an unhandled exception or in
// std::terminate, "corvanta_crash_report_<pid>.log" in the current folder
// gets the exception code, the buffered log lines and the call stack.
#include <windows.h>

#include <spdlog/logger.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

namespace logging {

// What GCC raises for a C++ throw, and what the report gives when
// std::terminate runs without an exception in flight.
inline constexpr uint32_t kCxxExceptionCode = 0x20474343;
inline constexpr uint32_t kFatalAppExitCode = 0x40000015;

std::string crash_report_name(DWORD processId);

// The symbolised call stack of the calling thread, one frame a line, then
// the line "Image base: 0x..." with the address the program was loaded at.
using StackText = std::function<std::string()>;
std::string current_stack_text();
std::string image_base_line(const void* imageBase);

// The report's content. `detail`, when not empty, is a line of its own after
// the code. The buffered lines are taken from `logger` when it is
// "app_logger" over the ring-buffer sink and its mutex can be had within
// `lockWait`; a crash inside a log call holds that mutex, so the lines are
// then left out rather than waiting for ever.
void write_crash_report(std::ostream& out, uint32_t code, std::string_view detail, spdlog::logger* logger,
                        const StackText& stackText,
                        std::chrono::milliseconds lockWait = std::chrono::milliseconds(1000));

// Writes the report file in the current folder. When writing throws, the
// line "Crash handler failed while logging crash details." is appended to
// "crash_report.log" instead. Never throws.
void write_crash_report_file(uint32_t code, std::string_view detail, spdlog::logger* logger,
                             const StackText& stackText) noexcept;

// The unhandled-exception filter: writes the report and lets the process
// end. An uncaught C++ throw is handed back to the C++ runtime, which then
// calls std::terminate, whose handler reports it with its text.
LONG WINAPI crash_filter(EXCEPTION_POINTERS* info);

// The std::terminate handler: the same report with the exception's text,
// then the process ends with the reported code.
[[noreturn]] void crash_on_terminate() noexcept;

// Installs both of them.
void install_crash_handlers();

}  // namespace logging
