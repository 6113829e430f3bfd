/*
 * Checks that the system's temporary folder exists and ends in a backslash, and that a missing
 * path, a missing folder or a file in its place gives an empty string and an error. For the
 * failures temp_folder_using is given fake_temp_path, which answers from fakePath and fakeError,
 * so these are set before the call.
 */
#include "util/system_temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_folder.h"

namespace {

std::wstring fakePath;
DWORD fakeError = 0;

// Answers as GetTempPathW does: 0 with the last error set on failure, the size needed including
// the NUL when the buffer is too small, otherwise the length without it.
DWORD WINAPI fake_temp_path(DWORD length, LPWSTR buffer) {
    if (fakePath.empty()) {
        SetLastError(fakeError);
        return 0;
    }
    if (fakePath.size() + 1 > length)
        return static_cast<DWORD>(fakePath.size() + 1);
    wcscpy(buffer, fakePath.c_str());
    return static_cast<DWORD>(fakePath.size());
}

TEST(SystemTempFolder, IsAnExistingFolder) {
    std::error_code error;
    const std::wstring folder = win::system_temp_folder(error);
    ASSERT_FALSE(error) << error.message();
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(folder.back(), L'\\');
}

TEST(SystemTempFolder, FailsWithoutAPathOrWithoutAFolder) {
    std::error_code error;
    fakePath.clear();
    fakeError = ERROR_ENVVAR_NOT_FOUND;
    EXPECT_TRUE(win::temp_folder_using(&fake_temp_path, error).empty());
    EXPECT_EQ(error.value(), ERROR_ENVVAR_NOT_FOUND);

    testing_support::TempFolder folder;
    const std::filesystem::path base = folder.path() / L"base";
    fakePath = (base / L"missing\\").wstring();
    EXPECT_TRUE(win::temp_folder_using(&fake_temp_path, error).empty());
    EXPECT_TRUE(error);

    std::filesystem::create_directories(base);
    const std::filesystem::path file = base / L"a_file";
    { FILE* f = _wfopen(file.c_str(), L"wb"); fclose(f); }
    fakePath = file.wstring();
    EXPECT_TRUE(win::temp_folder_using(&fake_temp_path, error).empty());
    EXPECT_EQ(error, std::make_error_code(std::errc::not_a_directory));

    // Appending an empty name adds the trailing backslash. This call must also clear the error
    // left by the one before.
    fakePath = (base / L"").wstring();
    EXPECT_EQ(win::temp_folder_using(&fake_temp_path, error), fakePath);
    EXPECT_FALSE(error);

    fakePath = std::wstring(400, L'x');
    EXPECT_TRUE(win::temp_folder_using(&fake_temp_path, error).empty());
    EXPECT_TRUE(error);
}

}  // namespace
