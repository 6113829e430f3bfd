#pragma once
// Whether a path to be written names one of the compared paths, so that a
// report never replaces what it reports on.
#include <filesystem>

namespace report {

// The same full path ignoring case, spelt plain or behind "\\?\", "\??\" or
// "\\.\", or the same file or folder reached by another name (a link, a
// short name).
bool names_same_file(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace report
