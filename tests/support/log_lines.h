#pragma once
// Catches the program's log lines while a test runs: the logger the program
// makes at start-up becomes the default, and the one before it comes back
// afterwards.
#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "util/logging.h"
#include "util/ringbuffer_sink.h"

namespace testing_support {

class LogLines {
public:
    LogLines() : previous_(spdlog::default_logger()), logger_(logging::make_app_logger()) {
        spdlog::set_default_logger(logger_);
    }
    ~LogLines() { spdlog::set_default_logger(previous_); }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    std::vector<std::string> lines() const {
        return std::static_pointer_cast<logging::ringbuffer_sink_mt>(logger_->sinks().front())->lines();
    }
    // Lines holding the text.
    int count(const std::string& text) const {
        const std::vector<std::string> all = lines();
        return static_cast<int>(
            std::count_if(all.begin(), all.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; }));
    }

private:
    std::shared_ptr<spdlog::logger> previous_;
    std::shared_ptr<spdlog::logger> logger_;
};

}  // namespace testing_support
