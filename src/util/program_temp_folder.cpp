/*
 * Makes the program's folder below the system's temporary folder on demand.
 */
#include "util/program_temp_folder.h"

#include <system_error>

#include "util/system_temp_folder.h"

namespace win {

std::filesystem::path program_temp_folder() {
    std::error_code error;
    const std::wstring system = system_temp_folder(error);
    if (error || system.empty())
        return {};
    std::filesystem::path folder = std::filesystem::path(system) / kProgramTempFolderName;
    std::filesystem::create_directory(folder, error);
    // What is there decides, not the creation's result: this call overwrites error, and a plain
    // file of that name fails.
    if (!std::filesystem::is_directory(folder, error))
        return {};
    return folder;
}

}  // namespace win
