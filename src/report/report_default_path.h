#pragma once
// Where an exported report goes unless the user says otherwise: the
// Documents folder, under a name made of the two compared names and the time.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace report {

// The clock a report reads; tests fix it.
struct ReportClock {
    // The local time through a strftime pattern.
    std::function<std::string(const char* pattern)> localText;
    // The UTC time as "%Y-%m-%dT%H:%M:%SZ".
    std::function<std::string()> utcText;
};
// The system clock.
ReportClock system_clock();

// The last element of a path (UTF-8) as part of a file name: a wildcard
// pattern stands for its folder, a root becomes "root", and characters a
// file name cannot hold become "_".
std::string file_name_part(std::string_view path);
// "<left>-vs-<right>_<yyyymmdd_hhmmss>.html" in the user's Documents folder,
// or in the current folder when there is none.
std::filesystem::path default_path(std::string_view left, std::string_view right,
                                   const ReportClock& clock = system_clock());

}  // namespace report
