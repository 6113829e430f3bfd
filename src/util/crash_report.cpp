#include "util/crash_report.h"

#include <spdlog/spdlog.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <mutex>
#include <string_view>

#include "util/logging.h"
#include "util/ringbuffer_sink.h"
#include "util/stack_capture.h"

namespace logging {

namespace {

// Keeps the bits that GCC's exception codes share and drops their kind.
constexpr DWORD kCxxCodeWithoutKind = 0x20FFFFFF;

ringbuffer_sink_mt* ring_sink_of(spdlog::logger* logger) {
    if (logger == nullptr || logger->name() != kLoggerName || logger->sinks().empty())
        return nullptr;
    return dynamic_cast<ringbuffer_sink_mt*>(logger->sinks().front().get());
}

void write_buffered_lines(std::ostream& out, ringbuffer_sink_mt& sink, std::chrono::milliseconds lockWait) {
    // This thread died inside a log call and still holds the mutex.
    if (sink.writerThread() == GetCurrentThreadId())
        return;
    std::unique_lock<std::mutex> lock(sink.mutex(), std::defer_lock);
    const auto deadline = std::chrono::steady_clock::now() + lockWait;
    while (!lock.try_lock()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return;
        Sleep(1);
    }
    const size_t held = sink.heldUnlocked();
    out << "Last logs (size=" << held << "):\n";
    for (size_t i = 0; i < held; ++i) {
        // The lines end with CR LF; the text stream makes that of "\n".
        std::string_view line = sink.lineUnlocked(i);
        if (line.ends_with("\r\n"))
            line.remove_suffix(2);
        out << line << '\n';
    }
}

spdlog::logger* app_logger() {
    spdlog::logger* logger = spdlog::default_logger_raw();
    return logger != nullptr && logger->name() == kLoggerName ? logger : nullptr;
}

bool is_cxx_throw(const EXCEPTION_RECORD& record) {
    // GCC's codes are "GCC" with a kind in the high byte (throw, unwind,
    // forced unwind); the runtime expects such an exception to be continued.
    return (record.ExceptionCode & kCxxCodeWithoutKind) == kCxxExceptionCode &&
           (record.ExceptionFlags & EXCEPTION_NONCONTINUABLE) == 0;
}

}  // namespace

std::string crash_report_name(DWORD processId) {
    return "corvanta_crash_report_" + std::to_string(processId) + ".log";
}

std::string current_stack_text() {
    // The frames are addresses where the process runs them; with the image
    // base the shipped debug file turns them into functions and lines even
    // when the system loaded the program at another address.
    return describe_stack(CapturedStack()) + image_base_line(GetModuleHandleW(nullptr));
}

std::string image_base_line(const void* imageBase) {
    char line[40];
    std::snprintf(line, sizeof line, "Image base: 0x%016llX\n",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(imageBase)));
    return line;
}

void write_crash_report(std::ostream& out, uint32_t code, std::string_view detail, spdlog::logger* logger,
                        const StackText& stackText, std::chrono::milliseconds lockWait) {
    out << "Application crashed!\n";
    // The code in hex as the system shows it; what follows is decimal again.
    out << "Exception code: " << std::hex << code << std::dec << "\n";
    if (!detail.empty())
        out << detail << "\n";
    if (ringbuffer_sink_mt* sink = ring_sink_of(logger))
        write_buffered_lines(out, *sink, lockWait);
    out << "Stacktrace:\n";
    out << stackText();
}

void write_crash_report_file(uint32_t code, std::string_view detail, spdlog::logger* logger,
                             const StackText& stackText) noexcept {
    try {
        // A stream that cannot be opened fails quietly: nothing is written.
        std::ofstream out(crash_report_name(GetCurrentProcessId()));
        write_crash_report(out, code, detail, logger, stackText);
    } catch (...) {
        try {
            std::ofstream fallback("crash_report.log", std::ios::app);
            fallback << "Crash handler failed while logging crash details.\n";
        } catch (...) {
        }
    }
}

LONG WINAPI crash_filter(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* record = info != nullptr ? info->ExceptionRecord : nullptr;
    if (record != nullptr && is_cxx_throw(*record))
        return EXCEPTION_CONTINUE_EXECUTION;
    const uint32_t code = record != nullptr ? record->ExceptionCode : 0;
    write_crash_report_file(code, {}, app_logger(), current_stack_text);
    return EXCEPTION_EXECUTE_HANDLER;
}

void crash_on_terminate() noexcept {
    uint32_t code = kFatalAppExitCode;
    try {
        std::string detail = "std::terminate called without an active exception";
        if (const std::exception_ptr current = std::current_exception()) {
            code = kCxxExceptionCode;
            try {
                std::rethrow_exception(current);
            } catch (const std::exception& e) {
                detail = std::string("Uncaught exception: ") + e.what();
            } catch (...) {
                detail = "Uncaught exception of an unknown type";
            }
        }
        write_crash_report_file(code, detail, app_logger(), current_stack_text);
    } catch (...) {
    }
    TerminateProcess(GetCurrentProcess(), code);
    std::abort();
}

void install_crash_handlers() {
    SetUnhandledExceptionFilter(crash_filter);
    std::set_terminate(crash_on_terminate);
}

}  // namespace logging
