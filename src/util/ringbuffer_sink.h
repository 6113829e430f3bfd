#pragma once
// The log's only sink: the last formatted lines in memory, read by the crash
// report. Nothing is written to disk.
#include <windows.h>

#include <spdlog/details/circular_q.h>
#include <spdlog/details/log_msg.h>
#include <spdlog/sinks/base_sink.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace logging {

template <typename Mutex>
class ringbuffer_sink final : public spdlog::sinks::base_sink<Mutex> {
public:
    // One slot more than the capacity stays free to tell full from empty.
    explicit ringbuffer_sink(size_t capacity) : lines_(capacity) {}

    // The mutex that every push holds; readers below expect it held.
    Mutex& mutex() { return this->mutex_; }

    size_t heldUnlocked() const { return lines_.size(); }
    size_t overrunUnlocked() const { return lines_.overrun_counter(); }
    // Index 0 is the oldest line held.
    const std::string& lineUnlocked(size_t index) const { return lines_.at(index); }

    // The thread that is pushing a line right now, 0 when none: a crash
    // inside a log call leaves its own thread holding the mutex.
    DWORD writerThread() const { return writer_.load(std::memory_order_acquire); }

    std::vector<std::string> lines() {
        std::lock_guard<Mutex> lock(this->mutex_);
        std::vector<std::string> result;
        result.reserve(lines_.size());
        for (size_t i = 0; i < lines_.size(); ++i)
            result.push_back(lines_.at(i));
        return result;
    }

    size_t overrunCount() {
        std::lock_guard<Mutex> lock(this->mutex_);
        return lines_.overrun_counter();
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        writer_.store(GetCurrentThreadId(), std::memory_order_release);
        struct ClearWriter {
            std::atomic<DWORD>& writer;
            ~ClearWriter() { writer.store(0, std::memory_order_release); }
        } clear{writer_};
        spdlog::memory_buf_t formatted;
        this->formatter_->format(msg, formatted);
        lines_.push_back(std::string(formatted.data(), formatted.size()));
    }

    void flush_() override {}

private:
    spdlog::details::circular_q<std::string> lines_;
    std::atomic<DWORD> writer_{0};
};

using ringbuffer_sink_mt = ringbuffer_sink<std::mutex>;

}  // namespace logging
