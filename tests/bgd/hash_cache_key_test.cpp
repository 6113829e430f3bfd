// The spelling the hash cache keys files by: every spelling of one folder
// (relative, with a trailing separator or forward slashes, with "." and "..",
// in the long-path form, in another case, through another drive) gives one
// key, so that a change made under one spelling reaches rows made under
// another.
#include "bgd/hash_cache_key.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <string>

#include "file/long_path.h"
#include "support/current_folder.h"
#include "support/temp_folder.h"
#include "support/wine.h"

namespace {

namespace fs = std::filesystem;

using testing_support::CurrentFolder;

std::wstring upper_cased(std::wstring text) {
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towupper(c); });
    return text;
}

TEST(HashCacheSpelling, EverySpellingOfAFolderGivesOneKey) {
    testing_support::TempFolder disk;
    const fs::path root = disk.path() / L"Tree";
    fs::create_directories(root / L"Sub");
    const std::wstring key = hash_cache_folder_spelling(root.wstring());
    ASSERT_TRUE(fs::path(key).is_absolute()) << fs::path(key).string();
    ASSERT_NE(key.back(), L'\\');

    const CurrentFolder here(disk.path());
    struct Case {
        const char* what;
        std::wstring spelling;
    };
    std::vector<Case> cases = {
        {"as listed", root.wstring()},
        {"relative", L"Tree"},
        {"relative, with a separator", L"Tree\\"},
        {"forward slashes", root.generic_wstring() + L"/"},
        {"through . and ..", (root / L"." / L"Sub" / L"..").wstring()},
        {"long-path form", L"\\\\?\\" + root.wstring()},
        {"another case", upper_cased(root.wstring())},
    };
    // Drive Z: shows the same folder under Wine.
    const std::wstring throughZ = testing_support::z_drive_spelling(root);
    if (!throughZ.empty())
        cases.push_back({"through another drive", throughZ});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(hash_cache_folder_spelling(c.spelling), key) << fs::path(c.spelling).string();
    }

    const std::wstring fileKey = joinPath(hash_cache_folder_spelling((root / L"Sub").wstring()), L"a.txt");
    EXPECT_EQ(fileKey, joinPath(joinPath(key, L"Sub"), L"a.txt"));
    EXPECT_EQ(hash_cache_file_spelling(L"Tree/Sub/a.txt"), fileKey);
    EXPECT_EQ(hash_cache_file_spelling(upper_cased((root / L"Sub").wstring()) + L"\\a.txt"), fileKey);
    // A folder not made (yet) keeps its full path as given.
    EXPECT_EQ(hash_cache_folder_spelling(L"Missing\\"), toPlainPath(toExtendedLengthPath(L"Missing")));
}

// A folder whose name ends in a space or a dot, named so that the system
// keeps that end, is another folder than the one without it; its files'
// rows are its own, beside that twin and without it (Wine's final paths
// leave the end out, which would name the twin, or nothing).
TEST(HashCacheSpelling, AFolderEndingInASpaceOrDotIsNotItsTwin) {
    testing_support::TempFolder disk;
    for (const wchar_t* end : {L" ", L".", L" ."}) {
        for (const bool twin : {true, false}) {
            SCOPED_TRACE(fs::path(std::wstring(L"ending \"") + end + L"\"").string() + (twin ? " beside its twin" : " alone"));
            const std::wstring plain = (disk.path() / (twin ? L"paired" : L"single")).wstring();
            const std::wstring extended = L"\\\\?\\" + plain + end;
            ASSERT_TRUE(CreateDirectoryW(extended.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
            if (twin)
                fs::create_directories(plain);
            const std::wstring key = hash_cache_folder_spelling(extended);
            EXPECT_EQ(key, plain + end) << fs::path(key).string();
            EXPECT_EQ(hash_cache_folder_spelling(extended + L"\\"), key);
            if (twin)
                EXPECT_EQ(hash_cache_folder_spelling(plain), plain);
            EXPECT_EQ(hash_cache_file_spelling(extended + L"\\a.txt"), key + L"\\a.txt");
            // A file's own name keeps its end where it was named with it.
            EXPECT_EQ(hash_cache_file_spelling(extended + L"\\b" + end), key + L"\\b" + end);
        }
    }
}

}  // namespace
