#include "report/report_log.h"

#include <windows.h>

#include <algorithm>
#include <string_view>
#include <system_error>
#include <vector>

#include "report/report_file.h"
#include "util/console.h"
#include "util/logging.h"
#include "util/str.h"
#include "util/win_error.h"

namespace {

constexpr std::wstring_view kLogPrefix = L"report_";

bool is_prune_candidate(const std::filesystem::path& path) {
    const std::wstring name = path.filename().native();
    if (!name.starts_with(kLogPrefix))
        return false;
    const std::wstring extension = path.extension().native();
    return extension == L".log" || extension == L".tmp";
}

}  // namespace

void ReportLog::open(const std::filesystem::path& finalPath) {
    name(finalPath);
    open();
}

void ReportLog::name(const std::filesystem::path& finalPath) {
    finalPath_ = finalPath;
    temporaryPath_ = report::temporary_path_for(finalPath);
}

void ReportLog::open() {
    if (file_.is_open() || abandoned_ || closed_ || finalPath_.empty())
        return;
    if (finalPath_.has_parent_path()) {
        std::error_code ignored;
        std::filesystem::create_directories(finalPath_.parent_path(), ignored);
    }
    file_.open(temporaryPath_, std::ios::binary | std::ios::trunc);
    if (file_.is_open())
        file_.write(waiting_.data(), static_cast<std::streamsize>(waiting_.size()));
    waiting_.clear();
}

void ReportLog::line(const std::string& text) {
    if (file_.is_open()) {
        file_.write(text.data(), static_cast<std::streamsize>(text.size()));
        file_.put('\n');
    } else if (!abandoned_ && !closed_ && !finalPath_.empty()) {
        waiting_ += text;
        waiting_ += '\n';
    }
    console::write_line(text);
    logging::info("[report] {}", text);
}

void ReportLog::close() {
    closed_ = true;
    waiting_.clear();
    if (!file_.is_open())
        return;
    file_.close();
    if (!MoveFileExW(temporaryPath_.c_str(), finalPath_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
        const WinError error = WinError::fromLastError();
        logging::warn("cannot rename report log '{}' -> '{}': {}", str::path_to_utf8(temporaryPath_),
                      str::path_to_utf8(finalPath_), error.message);
    }
}

void ReportLog::abandon() {
    abandoned_ = true;
    waiting_.clear();
    if (!file_.is_open())
        return;
    file_.close();
    std::error_code ignored;
    std::filesystem::remove(temporaryPath_, ignored);
}

int ReportLog::exit(int code) {
    line("exit=" + std::to_string(code));
    if (madeAtExit_)
        open();
    close();
    return code;
}

void ReportLog::pruneOldLogs(const std::filesystem::path& folder) {
    std::error_code listError;
    std::filesystem::directory_iterator it(folder, listError);
    if (listError)
        return;
    std::vector<std::filesystem::path> candidates;
    for (; it != std::filesystem::directory_iterator(); it.increment(listError)) {
        if (listError)
            throw std::filesystem::filesystem_error("cannot list report logs", folder, listError);
        if (is_prune_candidate(it->path()))
            candidates.push_back(it->path());
    }
    if (listError)
        throw std::filesystem::filesystem_error("cannot list report logs", folder, listError);
    if (candidates.size() <= kKeptLogs)
        return;
    std::sort(candidates.begin(), candidates.end());
    for (size_t i = 0; i + kKeptLogs < candidates.size(); ++i) {
        std::error_code ignored;
        std::filesystem::remove(candidates[i], ignored);
    }
}
