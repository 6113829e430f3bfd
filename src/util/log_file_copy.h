#pragma once
// A copy of the program's log lines in a file, for a mode whose account must
// outlive its process (the installing copy of an update, which has no window
// to show it and ends without one). While it lives, every line the program
// logs is also appended to the file as it is written; the lines in memory for
// the crash report stay as they are.
#include <filesystem>
#include <memory>

#include "util/write_all.h"

namespace spdlog {
class logger;
}

namespace logging {

class LogFileCopy {
public:
    // A file that cannot be opened leaves the log as it was; logged.
    explicit LogFileCopy(const std::filesystem::path& file);
    // Writes the file through `write` (tests stand in for the volume).
    LogFileCopy(const std::filesystem::path& file, FileWriteCall write);
    ~LogFileCopy();
    LogFileCopy(const LogFileCopy&) = delete;
    LogFileCopy& operator=(const LogFileCopy&) = delete;

    bool copying() const { return previous_ != nullptr; }

private:
    std::shared_ptr<spdlog::logger> previous_;
};

}  // namespace logging
