#pragma once
// Where Wine differs from Windows, tests check which one they run on and
// skip only the assertion Wine cannot meet.

#include <filesystem>
#include <string>

namespace testing_support {

bool running_under_wine();

// Under Wine, the host's (Unix) path of a file, as Wine maps it; empty
// elsewhere or when Wine cannot map it.
std::string host_path_of(const std::filesystem::path& path);

// Under Wine, the same file seen through drive Z: (the Unix root), ASCII
// paths only; empty elsewhere.
std::wstring z_drive_spelling(const std::filesystem::path& path);

}  // namespace testing_support
