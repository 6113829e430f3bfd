#pragma once
// Which written reports may be handed to the shell to open. The file name is
// the user's and the report carries names from the compared trees, so a
// report named like a script or program is written but never run.
#include <filesystem>

namespace report {

// True for .html, .htm, .txt and .json (the last extension, any case).
bool opens_when_written(const std::filesystem::path& file);

// The status after a report that was not opened for its extension.
inline constexpr const char* kNotOpenedNote = "not opened: only .html, .htm, .txt and .json reports are opened";

}  // namespace report
