#pragma once
// A report as plain UTF-8 text for an editor or a console: a header block, a
// one-line summary and a fixed-column table of entries or a list of marked
// lines. Texts are written as str::visible_text shows them (a line of a
// compared file keeps its tabs); widths count code points.
#include <ostream>
#include <string>
#include <string_view>

#include "report/report_model.h"

namespace report {

// The text padded with blanks to `width` code points; a text that fills the
// width or more gets exactly two blanks instead.
std::string left_aligned(std::string_view text, size_t width);
// Blanks up to `width` code points, the text, then two blanks; a text that
// fills the width or more gets just the two blanks.
std::string right_aligned(std::string_view text, size_t width);

void text_head(std::ostream& out, const ReportModel& model);
void text_footer(std::ostream& out, const ReportModel& model);
// A whole document: header, summary, entry table, footer.
void text_folder_body(std::ostream& out, const FolderReport& report);
// A whole document: header, summary, marker legend, line list, footer.
void text_line_body(std::ostream& out, const LineReport& report);

}  // namespace report
