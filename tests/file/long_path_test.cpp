#include "file/long_path.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file/item_path.h"
#include "support/file_index.h"
#include "support/temp_folder.h"
#include "util/kernel_handle.h"
#include "util/str.h"
#include "util/windows_error.h"

namespace {

// A drive path of exactly `length` characters: "C:\" and 50-character folder
// names, the last one cut to fit.
std::wstring drivePathOfLength(size_t length) {
    std::wstring path = L"C:\\";
    while (path.size() < length) {
        if (path.back() != L'\\')
            path += L'\\';
        path += std::wstring(50, static_cast<wchar_t>(L'a' + path.size() % 26));
    }
    path.resize(length);
    if (path.back() == L'\\')
        path.back() = L'z';
    return path;
}

struct LongPathCase {
    const char* label;
    std::wstring path;
    std::wstring expected;
};

class ExtendedLengthPath : public testing::TestWithParam<LongPathCase> {};

TEST_P(ExtendedLengthPath, IsTheNormalisedAbsolutePathBehindThePrefix) {
    EXPECT_EQ(toExtendedLengthPath(GetParam().path), GetParam().expected) << GetParam().label;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExtendedLengthPath,
    testing::Values(
        LongPathCase{"drive", L"C:\\data\\file.txt", L"\\\\?\\C:\\data\\file.txt"},
        LongPathCase{"drive root", L"C:\\", L"\\\\?\\C:\\"},
        LongPathCase{"share", L"\\\\server\\share\\dir", L"\\\\?\\UNC\\server\\share\\dir"},
        LongPathCase{"share with slashes and dots", L"//server/share/a/../b/./c", L"\\\\?\\UNC\\server\\share\\b\\c"},
        LongPathCase{"already prefixed, left alone", L"\\\\?\\C:\\a\\..\\b", L"\\\\?\\C:\\a\\..\\b"},
        LongPathCase{"share already prefixed", L"\\\\?\\UNC\\server\\share", L"\\\\?\\UNC\\server\\share"},
        // The device form is a drive path (or a share behind "UNC"), not a share named ".".
        LongPathCase{"device form", L"\\\\.\\C:\\data\\sub\\..\\file.txt", L"\\\\?\\C:\\data\\file.txt"},
        LongPathCase{"device form with slashes", L"//./C:/data/./file.txt", L"\\\\?\\C:\\data\\file.txt"},
        LongPathCase{"device form of a share", L"\\\\.\\UNC\\server\\share\\dir", L"\\\\?\\UNC\\server\\share\\dir"},
        LongPathCase{"slashes and dots", L"C:/data/sub/../x/./file.txt", L"\\\\?\\C:\\data\\x\\file.txt"},
        // The system's own prefix, which Windows takes as it takes "\\?\", is
        // no folder "??" on the current drive.
        LongPathCase{"object prefix", L"\\??\\C:\\data\\..\\file.txt", L"\\\\?\\C:\\data\\..\\file.txt"},
        LongPathCase{"object prefix of a share", L"\\??\\UNC\\server\\share", L"\\\\?\\UNC\\server\\share"},
        LongPathCase{"259 characters", drivePathOfLength(259), L"\\\\?\\" + drivePathOfLength(259)},
        LongPathCase{"260 characters", drivePathOfLength(260), L"\\\\?\\" + drivePathOfLength(260)},
        LongPathCase{"300 characters", drivePathOfLength(300), L"\\\\?\\" + drivePathOfLength(300)},
        LongPathCase{"300 characters with slashes and ..", L"C:/" + drivePathOfLength(300).substr(3) + L"/extra/..",
                     L"\\\\?\\" + drivePathOfLength(300)}));

TEST(ExtendedLengthPathOf, RelativePathStartsAtTheCurrentFolder) {
    wchar_t current[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, current), 0u);
    std::wstring folder = current;
    if (folder.back() != L'\\')
        folder += L'\\';
    EXPECT_EQ(toExtendedLengthPath(L"sub\\..\\name.txt"), L"\\\\?\\" + folder + L"name.txt");
}

TEST(ExtendedLengthPathOf, EmptyPathThrows) {
    EXPECT_THROW(toExtendedLengthPath(L""), WindowsError);
}

TEST(PlainPathOf, UndoesThePrefix) {
    EXPECT_EQ(toPlainPath(L"\\\\?\\C:\\data"), L"C:\\data");
    EXPECT_EQ(toPlainPath(L"\\\\?\\UNC\\server\\share\\x"), L"\\\\server\\share\\x");
    EXPECT_EQ(toPlainPath(L"C:\\data"), L"C:\\data");
    EXPECT_EQ(toPlainPath(L"\\\\server\\share"), L"\\\\server\\share");
    EXPECT_EQ(toPlainPath(L"\\??\\C:\\data"), L"C:\\data");
    EXPECT_EQ(toPlainPath(L"\\??\\UNC\\server\\share\\x"), L"\\\\server\\share\\x");
}

TEST(JoinedPath, HasOneSeparator) {
    EXPECT_EQ(joinPath(L"\\\\?\\C:\\", L"*"), L"\\\\?\\C:\\*");
    EXPECT_EQ(joinPath(L"\\\\?\\C:\\data", L"*"), L"\\\\?\\C:\\data\\*");
    EXPECT_EQ(joinPath(L"", L"name"), L"name");
    EXPECT_EQ(joinPath(L"sub", L"name"), L"sub\\name");
}

// The C++ library of the tool chain reads shares and device paths as paths
// on the current drive; these keep what they are.
TEST(PathForms, FullAndNormalFormsKeepSharesAndDevices) {
    struct Case {
        const wchar_t* path;
        const wchar_t* normal;
        const wchar_t* full;  // null: relative, or not asked
    };
    const Case cases[] = {
        {L"C:/data/./sub/../file.txt", L"C:\\data\\file.txt", L"C:\\data\\file.txt"},
        {L"\\\\server\\share\\a\\..\\b", L"\\\\server\\share\\b", L"\\\\server\\share\\b"},
        {L"//server/share/a", L"\\\\server\\share\\a", L"\\\\server\\share\\a"},
        {L"\\\\.\\C:\\data\\..\\file.txt", L"\\\\.\\C:\\file.txt", L"\\\\.\\C:\\file.txt"},
        {L"\\\\?\\C:\\data\\..\\file.txt", L"\\\\?\\C:\\data\\..\\file.txt", nullptr},
        {L"\\??\\C:\\data\\..\\file.txt", L"\\\\?\\C:\\data\\..\\file.txt", nullptr},
        {L"\\??\\C:\\data\\file.txt", L"\\\\?\\C:\\data\\file.txt", L"\\\\?\\C:\\data\\file.txt"},
        {L"sub\\..\\name.txt", L"name.txt", nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lexicallyNormalPath(c.path).native(), c.normal) << str::to_utf8(c.path);
        if (c.full != nullptr) {
            EXPECT_EQ(toFullPath(c.path), c.full) << str::to_utf8(c.path);
        }
    }
}

// What Windows opens for a path whose last element ends in dots or spaces:
// that element without them; an element further up keeps them (Windows opens
// "src \\a.txt" inside a folder "src ").
TEST(OpenedPath, DropsWhatWindowsDropsFromTheLastElementOnly) {
    struct Case {
        const wchar_t* path;
        std::wstring opened;
    };
    const Case cases[] = {
        {L"C:\\data\\src ", L"C:\\data\\src"},
        {L"C:\\data\\src.", L"C:\\data\\src"},
        {L"C:\\data\\src . .", L"C:\\data\\src"},
        {L"C:\\data\\src", L"C:\\data\\src"},
        {L"C:/data/src ", L"C:/data/src"},
        {L"src ", L"src"},
        {L"sub\\src.", L"sub\\src"},
        {L"\\\\server\\share\\src ", L"\\\\server\\share\\src"},
        {L"\\\\.\\C:\\data\\src ", L"\\\\.\\C:\\data\\src"},
        // Nothing of the element is left: the folder above it.
        {L"C:\\data\\...", L"C:\\data"},
        // A separator at the end keeps the element whole, as Windows does;
        // so does a path Windows takes as it stands. The element is then
        // named in that form, without the separator, so that no later use
        // takes the name apart from its separator and loses its end.
        {L"C:\\data\\src \\", L"\\\\?\\C:\\data\\src "},
        {L"C:\\data\\src . \\", L"\\\\?\\C:\\data\\src . "},
        {L"C:/data/src /", L"\\\\?\\C:\\data\\src "},
        {L"\\\\server\\share\\src \\", L"\\\\?\\UNC\\server\\share\\src "},
        {L"\\\\?\\C:\\data\\src \\", L"\\\\?\\C:\\data\\src "},
        {L"\\??\\C:\\data\\src .\\", L"\\\\?\\C:\\data\\src ."},
        {L"C:\\data\\src\\", L"C:\\data\\src\\"},
        {L"C:\\", L"C:\\"},
        {L"\\\\?\\C:\\data\\src ", L"\\\\?\\C:\\data\\src "},
        {L"\\??\\C:\\data\\src ", L"\\??\\C:\\data\\src "},
        {L"C:\\data\\..", L"C:\\data\\.."},
        // A name further up keeps its end: the path is named in the form
        // taken as it stands, whose folder keeps it when taken apart.
        {L"C:\\src \\a.txt", L"\\\\?\\C:\\src \\a.txt"},
        {L"C:\\src \\*.txt", L"\\\\?\\C:\\src \\*.txt"},
        {L"C:\\data\\src \\sub\\a.txt ", L"\\\\?\\C:\\data\\src \\sub\\a.txt"},
        {L"", L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(openedPath(c.path), c.opened) << str::to_utf8(c.path);
        // Whatever it is spelt, it is the path Windows opens.
        if (!c.opened.empty() && std::wstring_view(c.path).find(L"?") == std::wstring_view::npos) {
            const auto opens = [](const std::wstring& path) {
                std::wstring full = toExtendedLengthPath(path);
                if (full.back() == L'\\')
                    full.pop_back();
                return full;
            };
            EXPECT_EQ(opens(openedPath(c.path)), opens(c.path)) << str::to_utf8(c.path);
        }
    }
}

// The full path of a path typed on the window's command line: relative
// paths start at the current folder, "." and ".." are resolved, and a long
// path is formed whole.
TEST(FullOpenedPath, RelativeAbsoluteAndLongPaths) {
    wchar_t current[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, current), 0u);
    std::wstring folder = current;
    if (folder.back() != L'\\')
        folder += L'\\';
    EXPECT_EQ(fullOpenedPath(L"sub\\..\\file.txt"), folder + L"file.txt");
    EXPECT_EQ(fullOpenedPath(L"C:\\a\\.\\b\\..\\c\\d\u00e9j\u00e0.txt"), L"C:\\a\\c\\d\u00e9j\u00e0.txt");
    // Longer than MAX_PATH: formed whole, not cut or refused.
    std::wstring longPath = L"C:\\";
    for (int i = 0; i < 40; ++i)
        longPath += L"folder" + std::to_wstring(i) + L"\\";
    longPath += L"name.txt";
    EXPECT_EQ(fullOpenedPath(longPath), longPath);
    EXPECT_THROW(fullOpenedPath(L""), WindowsError);
}

// The folder a side lists for a path: the side's path, and the folder of the
// mask a folder is scanned through, as the folder item forms them.
std::wstring folderListedFor(const std::wstring& path) {
    const ItemPath side(path);
    const ItemPath scanned(side.path() / L"*.*");
    return toExtendedLengthPath(scanned.path().parent_path().wstring());
}

// Each name of an extended-length path without the dots and spaces that end it.
std::wstring withoutNameEnds(const std::wstring& extended) {
    std::wstring bare(kExtendedPathPrefix);
    for (size_t start = bare.size(); start <= extended.size();) {
        size_t end = extended.find(L'\\', start);
        if (end == std::wstring::npos)
            end = extended.size();
        std::wstring name = extended.substr(start, end - start);
        while (!name.empty() && (name.back() == L' ' || name.back() == L'.'))
            name.pop_back();
        bare += (bare.size() > kExtendedPathPrefix.size() ? L"\\" : L"") + name;
        start = end + 1;
    }
    return bare;
}

// A path to an entry a listing showed, below the folder listed, spelt plain
// or whole: wherever one of its names ends in a dot or a space (the file,
// a folder on the way, the folder listed itself), it opens that entry,
// beside a twin of the names without those ends and alone. Plain, such a
// path would open the twin (Wine drops the dot that ends a folder's name
// anywhere in it) or nothing.
TEST(ListedEntryPath, OpensTheEntryListedWhereverANameEndsInADotOrSpace) {
    const std::wstring entries[] = {L"f.txt", L"f.txt.", L"d.\\f.txt", L"d \\f.txt", L"d.\\e \\f.txt ", L"d/e./f.txt"};
    for (const bool twin : {false, true}) {
        testing_support::TempFolder base;
        const std::wstring extended = L"\\\\?\\" + base.path().wstring();
        // The folder listed: plain, or whole where its own name ends so.
        const std::wstring folders[] = {base.path().wstring() + L"\\L", extended + L"\\L ",
                                        base.path().wstring() + L"\\M \\L"};
        for (const std::wstring& folder : folders) {
            for (const std::wstring& entry : entries) {
                SCOPED_TRACE(str::to_utf8(folder + L" + " + entry) + (twin ? " beside its twin" : " alone"));
                std::wstring names = entry;
                std::replace(names.begin(), names.end(), L'/', L'\\');
                const std::wstring whole = toExtendedLengthPath(folder) + L"\\" + names;
                const std::wstring bare = withoutNameEnds(whole);
                for (const std::wstring& file : twin&& bare != whole ? std::vector{whole, bare} : std::vector{whole}) {
                    for (size_t slash = file.find(L'\\', 4); slash != std::wstring::npos;
                         slash = file.find(L'\\', slash + 1))
                        CreateDirectoryW(file.substr(0, slash).c_str(), nullptr);
                    testing_support::write_file(file, file == whole ? "listed" : "twin");
                }
                const std::wstring path = listedEntryPath(folder, entry);
                EXPECT_EQ(testing_support::index_opened(path), testing_support::index_opened(whole)) << str::to_utf8(path);
                EXPECT_EQ(testing_support::read_file(path), "listed") << str::to_utf8(path);
            }
        }
    }
    // Plain where nothing needs the whole form.
    EXPECT_EQ(listedEntryPath(L"C:\\data", L"sub\\f.txt"), L"C:\\data\\sub\\f.txt");
    EXPECT_EQ(listedEntryPath(L"C:\\data", L"sub.\\f.txt"), L"\\\\?\\C:\\data\\sub.\\f.txt");
    EXPECT_EQ(listedEntryPath(L"\\\\?\\C:\\data", L"sub/f.txt"), L"\\\\?\\C:\\data\\sub\\f.txt");
}

// The window compares what the system opens for each spelling typed on its
// command line: a name ending in a space, a dot or " . ", with a separator
// after it or in the "\\?\" form, beside a folder of the name without them
// and alone. The separator and the prefix keep the name whole ("src \\"
// opens "src "), and the folder of that very name is listed, not the one
// without its end; where the system opens nothing, nothing is listed.
TEST(FullOpenedPath, ListsWhatTheSystemOpensForEachSpelling) {
    testing_support::TempFolder folder;
    const std::wstring base = folder.path().wstring() + L"\\";
    int number = 0;
    for (const std::wstring_view ending : {L" ", L".", L" . "}) {
        for (const bool twin : {true, false}) {
            const std::wstring name = L"src" + std::to_wstring(++number);
            ASSERT_TRUE(CreateDirectoryW((base + name).c_str(), nullptr));
            const std::wstring ended = name + std::wstring(ending);
            if (twin) {
                ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + base + ended).c_str(), nullptr)) << GetLastError();
                ASSERT_NE(testing_support::index_opened(L"\\\\?\\" + base + ended), testing_support::index_opened(base + name));
            }
            for (const std::wstring& typed :
                 {base + ended, base + ended + L"\\", L"\\\\?\\" + base + ended, L"\\\\?\\" + base + ended + L"\\"}) {
                SCOPED_TRACE(str::to_utf8(typed) + (twin ? " beside its twin" : " alone"));
                const std::wstring opened = fullOpenedPath(typed);
                EXPECT_EQ(testing_support::index_opened(folderListedFor(opened)), testing_support::index_opened(typed)) << str::to_utf8(opened);
            }
            // Plain where a plain path names it; whole where it keeps its end.
            EXPECT_EQ(fullOpenedPath(base + ended), base + name);
            if (twin) {
                EXPECT_EQ(fullOpenedPath(L"\\\\?\\" + base + ended + L"\\"), L"\\\\?\\" + base + ended);
                EXPECT_EQ(testing_support::index_opened(folderListedFor(fullOpenedPath(L"\\\\?\\" + base + ended))),
                          testing_support::index_opened(L"\\\\?\\" + base + ended));
            }
            if (twin && ending != L".") {
                EXPECT_EQ(fullOpenedPath(base + ended + L"\\"), L"\\\\?\\" + base + ended);
            }
            if (twin) {
                RemoveDirectoryW((L"\\\\?\\" + base + ended).c_str());
            }
        }
    }
}

}  // namespace
