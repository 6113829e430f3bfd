/*
 * Finds the temporary folder and checks it before handing it out. system_temp_folder picks the
 * system call and passes it to temp_folder_using, which tests the returned length, then the path's
 * attributes, then whether a reparse point opens. Each failure returns an empty string with
 * `error` set.
 */
#include "util/system_temp_folder.h"

#include "util/kernel_handle.h"

namespace win {
namespace {

std::error_code last_error() {
    return {static_cast<int>(GetLastError()), std::system_category()};
}

// GetTempPath2W (which gives SYSTEM processes a private folder) exists only on
// newer systems and is missing from MinGW's headers: look it up at run time.
TempPathFunction best_temp_path_function() {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel != nullptr)
        if (FARPROC function = GetProcAddress(kernel, "GetTempPath2W"))
            return reinterpret_cast<TempPathFunction>(reinterpret_cast<void*>(function));
    return &GetTempPathW;
}

}  // namespace

std::wstring temp_folder_using(TempPathFunction getTempPath, std::error_code& error) {
    error.clear();
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD length = getTempPath(MAX_PATH + 1, buffer);
    // On success the length leaves out the terminating null, so it is at most MAX_PATH; a larger
    // value is the size needed, and the buffer then holds no usable path.
    if (length == 0 || length > MAX_PATH) {
        error = length == 0 ? last_error() : std::make_error_code(std::errc::filename_too_long);
        // A call that returns 0 without setting a last error would otherwise look like success
        // with an empty path.
        if (!error)
            error = std::make_error_code(std::errc::no_such_file_or_directory);
        return {};
    }
    std::wstring path(buffer, length);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        error = last_error();
        return {};
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        error = std::make_error_code(std::errc::not_a_directory);
        return {};
    }
    // The attributes describe the link, not its target; this open follows the link. Opening a
    // directory needs FILE_FLAG_BACKUP_SEMANTICS.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        const FileHandle folder(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!folder) {
            error = last_error();
            return {};
        }
    }
    return path;
}

std::wstring system_temp_folder(std::error_code& error) {
    return temp_folder_using(best_temp_path_function(), error);
}

}  // namespace win
