/*
 * Checks that win::to_full_path rewrites a path in place into its absolute form, with dot parts
 * resolved, and throws for an empty one.
 */
#include "util/full_path.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "util/windows_error.h"

namespace {

std::string current_folder() {
    char buffer[MAX_PATH * 4];
    const DWORD length = GetCurrentDirectoryA(sizeof buffer, buffer);
    std::string folder(buffer, length);
    // A drive root such as "C:\" already ends with the backslash, other folders do not.
    if (!folder.ends_with('\\'))
        folder += '\\';
    return folder;
}

TEST(FullPath, RelativeAbsoluteAndLongPaths) {
    std::string path = "sub\\..\\file.txt";
    win::to_full_path(path);
    EXPECT_EQ(path, current_folder() + "file.txt");

    path = "C:\\a\\.\\b\\..\\c\\d\xC3\xA9j\xC3\xA0.txt";
    win::to_full_path(path);
    EXPECT_EQ(path, "C:\\a\\c\\d\xC3\xA9j\xC3\xA0.txt");

    // Longer than MAX_PATH: formed whole, not cut or refused.
    std::string longPath = "C:\\";
    // 3 characters of root, 10 folders of 8, 30 of 9 and a name of 8 make 361, well over the 260
    // of MAX_PATH.
    for (int i = 0; i < 40; ++i)
        longPath += "folder" + std::to_string(i) + "\\";
    longPath += "name.txt";
    std::string full = longPath;
    win::to_full_path(full);
    EXPECT_EQ(full, longPath);
}

TEST(FullPath, EmptyPathThrowsTheSystemError) {
    std::string path;
    EXPECT_THROW(win::to_full_path(path), WindowsError);
}

}  // namespace
