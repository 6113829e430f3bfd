#pragma once
// Sets up a selection of two folders as the window's analysis compares them,
// for tests that compare trees on disk.
#include <cstdint>
#include <filesystem>

#include "compare/item_selection.h"
#include "settings/compare_settings.h"

namespace testing_support {

// Settings of a folder comparison whose rows sort by name, so expected rows
// do not depend on the entries' dates or sizes.
CompareSettings folders_by_name(int16_t dirFlags);

// Gives the selection the two folders, each as both the path shown and the
// path compared.
void set_folders(ItemSelection& selection, const std::filesystem::path& left, const std::filesystem::path& right);

}  // namespace testing_support
