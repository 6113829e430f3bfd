#include "util/numbered_file.h"

#include <windows.h>

#include <fmt/format.h>
#include <fmt/xchar.h>

namespace {

bool numbered_name_taken(DWORD error) {
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

}  // namespace

std::wstring numbered_name(const std::wstring& name, int number) {
    const std::wstring extension = std::filesystem::path(name).extension().native();
    const std::wstring stem = name.substr(0, name.size() - extension.size());
    return fmt::format(L"{}_{:02}{}", stem, number, extension);
}

FileHandle create_new_numbered(const std::filesystem::path& path, std::filesystem::path& made) {
    const std::wstring name = path.filename().native();
    for (int attempt = 0; attempt < kNewFileNameAttempts; ++attempt) {
        const std::filesystem::path candidate =
            path.parent_path() / (attempt == 0 ? name : numbered_name(name, attempt));
        FileHandle file(CreateFileW(candidate.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file) {
            made = candidate;
            return file;
        }
        if (!numbered_name_taken(GetLastError()))
            return {};
    }
    SetLastError(ERROR_FILE_EXISTS);
    return {};
}
