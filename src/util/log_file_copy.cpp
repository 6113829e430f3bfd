#include "util/log_file_copy.h"

#include <windows.h>

#include <spdlog/details/log_msg.h>
#include <spdlog/sinks/base_sink.h>

#include <mutex>
#include <utility>

#include "util/kernel_handle.h"
#include "util/logging.h"
#include "util/str.h"
#include "util/win_error.h"

namespace logging {
namespace {

// Appends each formatted line to an open file at once: a process that is
// killed or hangs still leaves every line it logged.
class AppendedFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit AppendedFileSink(FileHandle file) : file_(std::move(file)) {}

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        spdlog::memory_buf_t formatted;
        formatter_->format(msg, formatted);
        DWORD written = 0;
        // A line that cannot be written is lost; the log goes on.
        WriteFile(file_.get(), formatted.data(), static_cast<DWORD>(formatted.size()), &written, nullptr);
    }
    void flush_() override {}

private:
    FileHandle file_;
};

}  // namespace

LogFileCopy::LogFileCopy(const std::filesystem::path& file) {
    FileHandle handle(CreateFileW(file.c_str(), FILE_APPEND_DATA,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) {
        logging::warn("cannot write the log to '{}': {}", str::path_to_utf8(file), WinError::fromLastError().text);
        return;
    }
    std::shared_ptr<spdlog::logger> logger = make_app_logger();
    auto sink = std::make_shared<AppendedFileSink>(std::move(handle));
    // The same lines as those kept in memory.
    sink->set_formatter(make_line_formatter());
    logger->sinks().push_back(std::move(sink));
    previous_ = spdlog::default_logger();
    spdlog::set_default_logger(std::move(logger));
}

LogFileCopy::~LogFileCopy() {
    if (previous_)
        spdlog::set_default_logger(std::move(previous_));
}

}  // namespace logging
