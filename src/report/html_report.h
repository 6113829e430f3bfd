#pragma once
// A report as one self-contained HTML page: embedded style sheet with a light
// and a dark scheme, the header, a summary paragraph, one table, a footer. No
// script and no external file. Every text of the model is escaped.
#include <ostream>
#include <string>
#include <string_view>

#include "report/report_model.h"

namespace report {

// The five markup characters as entities, a tab as four blanks, each byte
// that starts no valid UTF-8 character as U+FFFD; everything else as it is.
std::string html_escape(std::string_view text);

void html_head(std::ostream& out, const ReportModel& model);
void html_footer(std::ostream& out, const ReportModel& model);
// A whole document each: head, summary, table, footer.
void html_folder_body(std::ostream& out, const FolderReport& report);
void html_line_body(std::ostream& out, const LineReport& report);

}  // namespace report
