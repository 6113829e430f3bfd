#pragma once
// The log of the /sync mode. Every line goes to the log file, to standard
// output and to the program log. The file is written under a temporary name
// and gets its final name only when the mode ends through exit(), so a run
// that died leaves a ".tmp" file that later prunes remove.
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "sync/sync_action.h"
#include "sync/sync_executor.h"
#include "util/kernel_handle.h"

namespace sync {

class SyncLog {
public:
    static constexpr size_t kDetailCap = 10000;   // step lines written per plan
    static constexpr size_t kLogsKept = 30;       // in the default log folder

    SyncLog() = default;
    ~SyncLog();
    SyncLog(const SyncLog&) = delete;
    SyncLog& operator=(const SyncLog&) = delete;

    // Makes the folder and opens the temporary file; false when it cannot be
    // opened (the mode goes on without a file).
    bool open(const std::filesystem::path& finalPath);

    void line(const std::string& text);
    // Many lines as line() writes them, in one write per destination.
    void lines(const std::vector<std::string>& texts);
    // Closes the file and gives it its final name, replacing an older log.
    void close();

    void writePlan(const std::vector<SyncAction>& plan);
    void writeExecuted(const SyncResult& result);
    // The last line; closes the log and returns the code.
    int exit(int code);

    // Keeps the 30 newest "sync_*.log" and "sync_*.tmp" files of the folder
    // (newest by the time stamp in their names). Throws a file-system error
    // when the folder cannot be read.
    static void pruneOldLogs(const std::filesystem::path& folder);

    const std::filesystem::path& temporaryPath() const { return temporaryPath_; }

private:
    FileHandle file_;
    std::filesystem::path finalPath_;
    std::filesystem::path temporaryPath_;
};

}  // namespace sync
