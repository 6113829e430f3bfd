#pragma once
// The folder of the running program file.
#include <filesystem>
#include <optional>

namespace win {

// Nothing when the module name cannot be read or does not fit `bufferChars`.
std::optional<std::filesystem::path> program_folder(unsigned bufferChars);

}  // namespace win
