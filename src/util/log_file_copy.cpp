#include "util/log_file_copy.h"

#include <windows.h>

#include <spdlog/details/log_msg.h>
#include <spdlog/sinks/base_sink.h>

#include <mutex>
#include <string>
#include <utility>

#include "util/kernel_handle.h"
#include "util/logging.h"
#include "util/numbered_file.h"
#include "util/str.h"
#include "util/win_error.h"
#include "util/write_all.h"

namespace logging {
namespace {

// Appends each formatted line to an open file at once: a process that is
// killed or hangs still leaves every line it logged. A write the volume
// refuses, or takes only in part, ends the file's lines there: the lines in
// memory (`told`, the logger's other sink) then say so, once.
class AppendedFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    AppendedFileSink(FileHandle file, std::string name, std::shared_ptr<spdlog::sinks::sink> told, FileWriteCall write)
        : file_(std::move(file)), name_(std::move(name)), told_(std::move(told)), write_(std::move(write)) {}

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        if (cutShort_)
            return;
        spdlog::memory_buf_t formatted;
        formatter_->format(msg, formatted);
        const uint32_t error = write_all(file_.get(), formatted.data(), formatted.size(), write_);
        if (error == ERROR_SUCCESS)
            return;
        cutShort_ = true;
        const std::string text = "the log copy '" + name_ + "' could not be written whole (" +
                                 WinError::fromCode(error).message + "): lines are missing from it";
        told_->log(spdlog::details::log_msg(msg.source, msg.logger_name, spdlog::level::warn, text));
    }
    void flush_() override {}

private:
    FileHandle file_;
    std::string name_;
    std::shared_ptr<spdlog::sinks::sink> told_;
    FileWriteCall write_;
    bool cutShort_ = false;
};

}  // namespace

LogFileCopy::LogFileCopy(const std::filesystem::path& file) : LogFileCopy(file, system_write) {}

LogFileCopy::LogFileCopy(const std::filesystem::path& file, FileWriteCall write) {
    // A file of that name (or a link to another) is never appended to: the
    // copy takes the next free numbered name.
    std::filesystem::path made;
    FileHandle handle = create_new_numbered(file, made);
    if (!handle) {
        logging::warn("cannot write the log to '{}': {}", str::path_to_utf8(file), WinError::fromLastError().text);
        return;
    }
    std::shared_ptr<spdlog::logger> logger = make_app_logger();
    auto sink = std::make_shared<AppendedFileSink>(std::move(handle), str::path_to_utf8(made), logger->sinks().front(),
                                                   std::move(write));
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
