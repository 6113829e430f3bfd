#pragma once
// The clock texts of a report: its creation time and the names of mode logs.
#include <string>

namespace report {

// The current local time through a strftime pattern; empty when the result
// is empty or longer than 63 characters.
std::string local_time_text(const char* pattern);
// The current UTC time as "%Y-%m-%dT%H:%M:%SZ"; empty on failure.
std::string utc_time_text();

}  // namespace report
