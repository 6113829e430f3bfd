/*
 * Prepares what a folder comparison starts from: settings with a fixed sort order, and a selection
 * given its two folders as UTF-8 paths.
 */
#include "support/folder_selection.h"

#include <string>

#include "util/str.h"

namespace testing_support {

CompareSettings folders_by_name(int16_t dirFlags) {
    // Fields not set here keep the defaults of CompareSettings.
    CompareSettings settings;
    settings.sortMode = sort_mode::Name;
    settings.dirFlags = dirFlags;
    return settings;
}

void set_folders(ItemSelection& selection, const std::filesystem::path& left, const std::filesystem::path& right) {
    const std::string leftPath = str::path_to_utf8(left);
    const std::string rightPath = str::path_to_utf8(right);
    selection.setPaths(leftPath, rightPath, leftPath, rightPath);
}

}  // namespace testing_support
