#pragma once
// The program's own folder under the system's temporary folder, for files
// that exist only while a comparison shows them (extracted archive members).
#include <filesystem>

namespace win {

inline constexpr const wchar_t* kProgramTempFolderName = L"Corvanta";

// Created when missing; empty when the system has no usable temporary
// folder or the program's folder cannot be made there.
std::filesystem::path program_temp_folder();

}  // namespace win
