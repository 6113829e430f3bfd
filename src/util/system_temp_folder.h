#pragma once
#include <windows.h>

#include <string>
#include <system_error>

namespace win {

// The system's temporary folder. Fails (empty result, error set) when the
// system reports no path or the path is not an existing folder; a folder that
// is a reparse point must also open, so a dangling link does not count.
std::wstring system_temp_folder(std::error_code& error);

// The same with the system call given, for tests.
using TempPathFunction = DWORD(WINAPI*)(DWORD length, LPWSTR buffer);
std::wstring temp_folder_using(TempPathFunction getTempPath, std::error_code& error);

}  // namespace win
