#pragma once
// Directory links for the removal tests. Wine makes none itself
// (CreateSymbolicLinkW does nothing, junctions fail) and cannot delete one,
// so under Wine the host's ln and rm do both (a start that the test
// support repeats must not nest a second link, hence ln -n).
#include <filesystem>

namespace update_testing {

// Makes `link` a directory link to `target`; false when that failed.
bool make_folder_link(const std::filesystem::path& target, const std::filesystem::path& link);
// Removes the link itself.
void remove_folder_link(const std::filesystem::path& link);

// Sets a folder's last write time to `minutesAgo` minutes before now.
bool age_folder(const std::filesystem::path& folder, int minutesAgo);

}  // namespace update_testing
