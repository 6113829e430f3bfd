#pragma once
// The native fuzzing build's stand-in: the one string helper the picture path
// uses, for the text of an error.
#include <filesystem>
#include <string>

namespace str {
inline std::string path_to_utf8(const std::filesystem::path& path) {
    return path.string();
}
}  // namespace str
