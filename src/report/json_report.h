#pragma once
// A report as one JSON object for other programs: fixed key order, two-blank
// indentation of the top-level keys, one row object per line. Every text goes
// through json_escape, so the document is valid JSON whatever the model holds.
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "report/report_model.h"

namespace report {

// The body of a JSON string: control characters escaped, valid UTF-8 copied,
// every byte of invalid UTF-8 as U+FFFD.
std::string json_escape(std::string_view text);

void json_head(std::ostream& out, const ReportModel& model);
void json_folder_body(std::ostream& out, const FolderReport& report);
void json_line_body(std::ostream& out, const LineReport& report);
void json_side(std::ostream& out, const ReportSide& side);
void json_line_side(std::ostream& out, bool present, int32_t number, const std::string& text);

}  // namespace report
