#pragma once
// Writing a report to disk: the document goes to a temporary file made new
// beside the target ("<target>.<random digits>.tmp"), which then replaces the
// target in one rename, so the target holds either its old bytes or the whole
// new report, never a part, and no file that was there before is written
// through.
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "report/report_model.h"

namespace report {

using DocumentWriter = std::function<void(std::ostream& out)>;

// Empty on success, else "cannot write \"…\"", "writing \"…\" failed (disk
// full?)" or "cannot replace \"…\"" naming the target. Missing folders are
// made. An exception from the writer passes on; the temporary file is gone
// and the target untouched by then.
std::string write_file_atomically(const std::filesystem::path& path, const DocumentWriter& writer);

// The writer of the format; any other format writes nothing.
void write_folder_report(std::ostream& out, const FolderReport& report, ReportFormat format);
void write_line_report(std::ostream& out, const LineReport& report, ReportFormat format);
std::string save_folder_report(const std::filesystem::path& path, const FolderReport& report, ReportFormat format);

// The format an extension names ("txt", "text", "log", "htm", "html",
// "json", any case); `defaultFormat` for any other or none.
ReportFormat format_from_extension(std::string_view path, ReportFormat defaultFormat);

}  // namespace report
