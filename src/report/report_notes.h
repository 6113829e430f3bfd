#pragma once
// The notes in a report's header that say under which options it was made.
#include <string>
#include <vector>

#include "settings/compare_settings.h"

namespace report {

// Folder report (`folder` true) from the folder flags, file report from the
// compare flags; the last note says when equal rows are left out.
std::vector<std::string> describe_options(const CompareSettings& settings, bool folder, bool includeEqual);

}  // namespace report
