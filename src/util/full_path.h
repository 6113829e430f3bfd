#pragma once
#include <string>

namespace win {

// Replaces a UTF-8 path by its full path, in UTF-8. Throws WindowsError
// with the system's error when no full path can be formed.
void to_full_path(std::string& path);

}  // namespace win
