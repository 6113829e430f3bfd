/*
 * Asks Windows for the running module's path and returns the folder that holds it.
 */
#include "util/program_folder.h"

#include <windows.h>

#include <vector>

namespace win {

std::optional<std::filesystem::path> program_folder(unsigned bufferChars) {
    std::vector<wchar_t> buffer(bufferChars);
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), bufferChars);
    // A path cut to fit comes back with a length equal to the buffer size, so equality fails too.
    if (length == 0 || length >= bufferChars)
        return std::nullopt;
    return std::filesystem::path(std::wstring(buffer.data(), length)).parent_path();
}

}  // namespace win
