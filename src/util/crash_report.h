#pragma once
// The crash report's text and its file: "corvanta_crash_report_<pid>.log" in
// the current folder gets the exception code, the buffered log lines and the
// call stack. Written by the crash handlers (crash_handler.h) from whatever
// state the process is in, so nothing here takes heap memory: the text goes
// straight into a fixed buffer and the file, the log lines are read where
// they lie, and the stack is walked from the saved registers.
#include <windows.h>

#include <spdlog/logger.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "util/crash_output.h"

namespace logging {

// What GCC raises for a C++ throw, and what the report gives when
// std::terminate runs without an exception in flight.
inline constexpr uint32_t kCxxExceptionCode = 0x20474343;
inline constexpr uint32_t kFatalAppExitCode = 0x40000015;

// A buffered line longer than this is cut in the report: a line read from
// damaged memory may claim any length.
inline constexpr size_t kMaxReportLineBytes = 64 * 1024;

// The report's file name for a process.
class CrashReportName {
public:
    explicit CrashReportName(DWORD processId);
    std::string_view text() const { return name_.text(); }

private:
    // "corvanta_crash_report_" and ".log" around the ten digits of a DWORD.
    static constexpr size_t kNameBytes = 48;
    FixedText<kNameBytes> name_;
};

// The call stack part of a report.
class StackPart {
public:
    virtual void write(CrashOutput& out) const = 0;

protected:
    ~StackPart() = default;
};

// The stack that `context` describes (walked up on the way), then the image
// base of the program.
class ContextStack final : public StackPart {
public:
    explicit ContextStack(CONTEXT& context) : context_(context) {}
    void write(CrashOutput& out) const override;

private:
    CONTEXT& context_;
};

// The report's content. `detail`, when not empty, is a line of its own after
// the code. The buffered lines are taken from `logger` when it is
// "app_logger" over the ring-buffer sink and its mutex can be had within
// `lockWait`; a crash inside a log call holds that mutex, so the lines are
// then left out rather than waiting for ever. Each part reaches `out` before
// the next is read.
void write_crash_report(CrashOutput& out, uint32_t code, std::string_view detail, spdlog::logger* logger,
                        const StackPart& stack, std::chrono::milliseconds lockWait = std::chrono::milliseconds(1000));

// Writes the report file in the current folder; a file that cannot be made
// gets nothing, quietly.
void write_crash_report_file(uint32_t code, std::string_view detail, spdlog::logger* logger,
                             const StackPart& stack) noexcept;

}  // namespace logging
