#include "report/report_file.h"

#include <windows.h>

#include <system_error>

#include "file/new_file.h"
#include "report/html_report.h"
#include "report/json_report.h"
#include "report/text_report.h"
#include "util/handle_stream.h"
#include "util/str.h"

namespace {

std::string quoted_error(std::string_view prefix, const std::filesystem::path& target, std::string_view suffix) {
    std::string text(prefix);
    text += '"';
    text += str::path_to_utf8(target);
    text += '"';
    text += suffix;
    return text;
}

// Reports run to 100,000 rows: written through a buffer of this size rather
// than the C library's small default.
constexpr size_t kWriteBufferBytes = size_t{1} << 20;

}  // namespace

namespace report {

std::string write_file_atomically(const std::filesystem::path& path, const DocumentWriter& writer) {
    if (path.has_parent_path()) {
        std::error_code ignored;
        std::filesystem::create_directories(path.parent_path(), ignored);
    }
    // Made new under a name no one can plant anything at: a file that was
    // there before, or a link to someone else's, is never written through.
    NewFile temporary;
    if (temporary.create(path) != ERROR_SUCCESS)
        return quoted_error("cannot write ", path, "");
    HandleOutputStream out(temporary.handle(), kWriteBufferBytes);
    writer(out);
    out.flush();
    if (!out.good() || out.error() != ERROR_SUCCESS)
        return quoted_error("writing ", path, " failed (disk full?)");
    // Renamed through its handle: the target's name goes to this file, and
    // whatever that name led to before (another file's link) is left as it
    // was; a read-only file there is not replaced.
    if (temporary.takeName(path.filename().native(), NameClash::Replace) != ERROR_SUCCESS)
        return quoted_error("cannot replace ", path, "");
    return {};
}

void write_folder_report(std::ostream& out, const FolderReport& report, ReportFormat format) {
    switch (format) {
    case ReportFormat::Html: html_folder_body(out, report); break;
    case ReportFormat::Text: text_folder_body(out, report); break;
    case ReportFormat::Json: json_folder_body(out, report); break;
    }
}

void write_line_report(std::ostream& out, const LineReport& report, ReportFormat format) {
    switch (format) {
    case ReportFormat::Html: html_line_body(out, report); break;
    case ReportFormat::Text: text_line_body(out, report); break;
    case ReportFormat::Json: json_line_body(out, report); break;
    }
}

std::string save_folder_report(const std::filesystem::path& path, const FolderReport& report, ReportFormat format) {
    return write_file_atomically(path, [&](std::ostream& out) { write_folder_report(out, report, format); });
}

ReportFormat format_from_extension(std::string_view path, ReportFormat defaultFormat) {
    const size_t dot = path.rfind('.');
    if (dot == std::string_view::npos)
        return defaultFormat;
    std::string extension(path.substr(dot + 1));
    for (char& c : extension)
        c = str::lower_ascii(c);
    if (extension == "txt" || extension == "text" || extension == "log")
        return ReportFormat::Text;
    if (extension == "htm" || extension == "html")
        return ReportFormat::Html;
    if (extension == "json")
        return ReportFormat::Json;
    return defaultFormat;
}

}  // namespace report
