/*
 * Puts a crash report together from the code and detail, the log lines held in the ring buffer,
 * and the stack. Each part is flushed before the next source is read, so a fault further on costs
 * only what follows. The least certain step, walking the stack, comes last.
 */
#include "util/crash_report.h"

#include <mutex>

#include "util/crash_file.h"
#include "util/crash_stack.h"
#include "util/logging.h"
#include "util/ringbuffer_sink.h"

namespace logging {

namespace {

ringbuffer_sink_mt* ring_sink_of(spdlog::logger* logger) {
    if (logger == nullptr || logger->name() != kLoggerName || logger->sinks().empty())
        return nullptr;
    // Only the first sink is looked at; the cast gives null when it is of another type, and the
    // log part is then skipped.
    return dynamic_cast<ringbuffer_sink_mt*>(logger->sinks().front().get());
}

void write_buffered_lines(CrashOutput& out, ringbuffer_sink_mt& sink, std::chrono::milliseconds lockWait) {
    // This thread died inside a log call and still holds the mutex.
    if (sink.writerThread() == GetCurrentThreadId())
        return;
    std::unique_lock<std::mutex> lock(sink.mutex(), std::defer_lock);
    const auto deadline = std::chrono::steady_clock::now() + lockWait;
    // Polls instead of blocking, so an owner that never releases the mutex costs at most about
    // lockWait. One attempt is made even with a wait of zero.
    while (!lock.try_lock()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return;
        Sleep(1);
    }
    const size_t held = sink.heldUnlocked();
    out.write("Last logs (size=");
    put_decimal(out, held);
    out.write("):\n");
    out.flush();
    for (size_t i = 0; i < held; ++i) {
        // The lines end with CR LF; the report's line end is "\n".
        const std::string& stored = sink.lineUnlocked(i);
        std::string_view line(stored.data(), stored.size() < kMaxReportLineBytes ? stored.size() : kMaxReportLineBytes);
        if (line.ends_with("\r\n"))
            line.remove_suffix(2);
        out.write(line);
        out.write("\n");
    }
    out.flush();
}

}  // namespace

CrashReportName::CrashReportName(DWORD processId) {
    // At most 22 + 10 + 4 = 36 characters, so the 48 bytes never cut the name.
    name_.write("corvanta_crash_report_");
    put_decimal(name_, processId);
    name_.write(".log");
}

void ContextStack::write(CrashOutput& out) const {
    // The walk changes the context this object refers to, so a second write would start where the
    // first one stopped.
    write_stack(out, context_, GetModuleHandleW(nullptr));
}

void write_crash_report(CrashOutput& out, uint32_t code, std::string_view detail, spdlog::logger* logger,
                        const StackPart& stack, std::chrono::milliseconds lockWait) {
    out.write("Application crashed!\nException code: ");
    // The code in hex as the system shows it.
    put_hex(out, code);
    out.write("\n");
    if (!detail.empty()) {
        out.write(detail);
        out.write("\n");
    }
    out.flush();
    if (ringbuffer_sink_mt* sink = ring_sink_of(logger))
        write_buffered_lines(out, *sink, lockWait);
    out.write("Stacktrace:\n");
    out.flush();
    stack.write(out);
    out.flush();
}

void write_crash_report_file(uint32_t code, std::string_view detail, spdlog::logger* logger,
                             const StackPart& stack) noexcept {
    const CrashReportName name(GetCurrentProcessId());
    CrashFile file(name.text(), CrashFile::Mode::Replace);
    if (file.isOpen())
        write_crash_report(file, code, detail, logger, stack);
}

}  // namespace logging
