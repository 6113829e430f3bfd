#include "util/crash_handler.h"

#include <spdlog/spdlog.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <exception>

#include "util/crash_file.h"
#include "util/crash_output.h"
#include "util/crash_report.h"
#include "util/crash_stack_reserve.h"
#include "util/exit_codes.h"
#include "util/logging.h"

namespace logging {

namespace {

// Keeps the bits that GCC's exception codes share and drops their kind.
constexpr DWORD kCxxCodeWithoutKind = 0x20FFFFFF;
// The top two bits of an exception code: 1 is a notice (a debug string, a
// thread's name), no fault.
constexpr DWORD kSeverityShift = 30;
constexpr DWORD kSeverityInformational = 1;
// "Uncaught exception: " and the start of the exception's text.
constexpr size_t kDetailBytes = 512;

// The thread writing the report, 0 while none is.
std::atomic<DWORD> g_reportingThread{0};
// Set once the handler faulted and its failure line is being written.
std::atomic<bool> g_handlerFailed{false};
// The registers the stack is walked from; one thread at a time uses them.
CONTEXT g_crashContext;

enum class HandlerEntry { First, Again, OtherThread };

HandlerEntry enter_handler() {
    const DWORD self = GetCurrentThreadId();
    DWORD none = 0;
    if (g_reportingThread.compare_exchange_strong(none, self, std::memory_order_acq_rel))
        return HandlerEntry::First;
    return none == self ? HandlerEntry::Again : HandlerEntry::OtherThread;
}

[[noreturn]] void end_process() {
    TerminateProcess(GetCurrentProcess(), exit_code::Crashed);
    ExitProcess(exit_code::Crashed);
}

[[noreturn]] void end_after_handler_fault() {
    if (!g_handlerFailed.exchange(true)) {
        CrashFile failure("crash_report.log", CrashFile::Mode::Append);
        failure.write("Crash handler failed while logging crash details.\n");
    }
    end_process();
}

// Another thread writes the report and ends the process; this one waits.
[[noreturn]] void wait_for_other_report() {
    Sleep(kOtherCrashWaitMs);
    end_process();
}

bool is_cxx_throw(const EXCEPTION_RECORD& record) {
    // GCC's codes are "GCC" with a kind in the high byte (throw, unwind,
    // forced unwind); the runtime expects such an exception to be continued.
    return (record.ExceptionCode & kCxxCodeWithoutKind) == kCxxExceptionCode &&
           (record.ExceptionFlags & EXCEPTION_NONCONTINUABLE) == 0;
}

// Called for every exception of the process before any other handler: a
// fault on the thread that is writing the report ends the process now, before
// the system looks for a handler on a stack that may have no room left.
LONG CALLBACK watch_for_handler_fault(EXCEPTION_POINTERS* info) {
    if (g_reportingThread.load(std::memory_order_acquire) != GetCurrentThreadId())
        return EXCEPTION_CONTINUE_SEARCH;
    const EXCEPTION_RECORD& record = *info->ExceptionRecord;
    if (is_cxx_throw(record) || (record.ExceptionCode >> kSeverityShift) == kSeverityInformational)
        return EXCEPTION_CONTINUE_SEARCH;
    end_after_handler_fault();
}

void enter_or_end() {
    switch (enter_handler()) {
    case HandlerEntry::First: return;
    case HandlerEntry::Again: end_after_handler_fault();
    case HandlerEntry::OtherThread: wait_for_other_report();
    }
}

spdlog::logger* app_logger() {
    spdlog::logger* logger = spdlog::default_logger_raw();
    return logger != nullptr && logger->name() == kLoggerName ? logger : nullptr;
}

}  // namespace

LONG WINAPI crash_filter(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* record = info != nullptr ? info->ExceptionRecord : nullptr;
    if (record != nullptr && is_cxx_throw(*record))
        return EXCEPTION_CONTINUE_EXECUTION;
    enter_or_end();
    // The stack is walked from where the thread faulted.
    if (info != nullptr && info->ContextRecord != nullptr)
        g_crashContext = *info->ContextRecord;
    else
        RtlCaptureContext(&g_crashContext);
    write_crash_report_file(record != nullptr ? record->ExceptionCode : 0, {}, app_logger(),
                            ContextStack(g_crashContext));
    end_process();
}

void crash_on_terminate() noexcept {
    enter_or_end();
    uint32_t code = kFatalAppExitCode;
    FixedText<kDetailBytes> detail;
    if (const std::exception_ptr current = std::current_exception()) {
        code = kCxxExceptionCode;
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            detail.write("Uncaught exception: ");
            detail.write(e.what());
        } catch (...) {
            detail.write("Uncaught exception of an unknown type");
        }
    } else {
        detail.write("std::terminate called without an active exception");
    }
    RtlCaptureContext(&g_crashContext);
    write_crash_report_file(code, detail.text(), app_logger(), ContextStack(g_crashContext));
    end_process();
}

void crash_on_abort(int) {
    enter_or_end();
    FixedText<kDetailBytes> detail;
    detail.write("abort() was called (a failed assertion or a library giving up)");
    RtlCaptureContext(&g_crashContext);
    write_crash_report_file(kFatalAppExitCode, detail.text(), app_logger(), ContextStack(g_crashContext));
    end_process();
}

void install_crash_handlers() {
    reserve_crash_stack();
    constexpr ULONG kCallFirst = 1;
    AddVectoredExceptionHandler(kCallFirst, watch_for_handler_fault);
    SetUnhandledExceptionFilter(crash_filter);
    std::set_terminate(crash_on_terminate);
    // The C runtime shows a failed assertion or an abort in a box that waits
    // for a click when the program is a window program; on standard error
    // they never hold the process, and abort() then reaches the handler.
    _set_error_mode(_OUT_TO_STDERR);
    std::signal(SIGABRT, crash_on_abort);
}

}  // namespace logging
