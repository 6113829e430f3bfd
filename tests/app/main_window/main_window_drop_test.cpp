// Files dropped on the main window: a hand-made drop handle sent as the
// shell sends it, and the drop handler over recording shell calls.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "compare/item_selection.h"
#include "gui/disp_window.h"
#include "app/main_window/main_window.h"
#include "app/main_window/main_window_fixture.h"
#include "support/temp_folder.h"
#include "util/str.h"
#include "win/drop_handler.h"

namespace {

namespace fs = std::filesystem;

// A drop handle as the shell makes it: DROPFILES, then the wide names, each
// ended by a NUL, the list by one more. `outside` marks a point outside the
// client area.
HDROP make_drop(const std::vector<fs::path>& files, POINT point, bool outside = false) {
    std::wstring names;
    for (const fs::path& file : files)
        names += file.wstring() + L'\0';
    names += L'\0';
    // The string's size counts the embedded NULs. A single name of 4 characters gives 4 + 1 + 1 =
    // 6 wide characters, or 12 bytes after the header.
    const size_t bytes = sizeof(DROPFILES) + names.size() * sizeof(wchar_t);
    // Movable memory has to be locked to get an address. It is not freed here: the receiver of
    // WM_DROPFILES owns the handle and releases it with DragFinish.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    auto* header = static_cast<DROPFILES*>(GlobalLock(memory));
    // An offset in bytes from the start of the header, not a pointer. The names are copied to this
    // same offset below.
    header->pFiles = sizeof(DROPFILES);
    header->pt = point;
    // With fNC set, DragQueryPoint returns FALSE, which is how the receiver learns that the point
    // lies outside the client area.
    header->fNC = outside ? TRUE : FALSE;
    header->fWide = TRUE;
    memcpy(reinterpret_cast<char*>(header) + sizeof(DROPFILES), names.data(), names.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
}

class DropFilesTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        // Each file has its own first line and a common second one, so any two of them differ but
        // still share a row.
        for (const wchar_t* name : {L"a.txt", L"b.txt", L"c.txt", L"d.txt"}) {
            files_.push_back(folder_.path() / name);
            testing_support::write_file(files_.back(), str::to_utf8(name) + "\r\nsame\r\n");
        }
        window_ = std::make_unique<MainWindow>(GetModuleHandleW(nullptr), SW_HIDE, *options_);
        window_->openStartPaths(str::path_to_utf8(files_[0]), str::path_to_utf8(files_[1]));
        ASSERT_EQ(window_->compareCurrent(), 0);
        // The two sides get different patterns, so a later check can tell if a drop lost them or
        // swapped them.
        window_->currentSelection().item(0).setExcludePatterns("*.bak");
        window_->currentSelection().item(1).setExcludePatterns("tmp");
    }

    void drop(const std::vector<fs::path>& files, POINT point, bool outside = false) {
        // Sending rather than posting means the drop has been handled by the time this returns,
        // and the selection can be checked at once.
        SendMessageW(window_->hwnd(), WM_DROPFILES, reinterpret_cast<WPARAM>(make_drop(files, point, outside)), 0);
    }

    // Index 0 is the left side and 1 the right.
    fs::path side(int32_t index) { return window_->currentSelection().item(index).path(); }
    int32_t separatorX() { return window_->view()->metrics().separatorX; }

    std::vector<fs::path> files_;
    std::unique_ptr<MainWindow> window_;
};

TEST_F(DropFilesTest, ThreeFilesCompareTheFirstTwo) {
    // The names are not in alphabetical order, so the result shows that the drop's own order
    // counts. The third name is ignored, although it was already on show.
    drop({files_[2], files_[3], files_[0]}, {5, 5});
    EXPECT_EQ(side(0), files_[2]);
    EXPECT_EQ(side(1), files_[3]);
    EXPECT_GT(window_->view()->rowCount(), 0);
}

TEST_F(DropFilesTest, OneFileReplacesTheSideItFellOn) {
    // Without a separator inside the view, the offsets of 10 to either side would not land in two
    // panes.
    ASSERT_GT(separatorX(), 0);
    // With both panes shown (view side 0) the drop's x decides. The third row lies right of the
    // separator but outside the client area, where getDropX gives 0, so the left side is replaced.
    // With a single pane shown, that pane's side is replaced wherever the point falls.
    const struct {
        const char* what;
        int32_t viewSide;
        int32_t xFromSeparator;
        bool outside;
        int32_t replaced;
    } cases[] = {
        {"right of the separator", 0, 10, false, 1},
        {"left of the separator", 0, -10, false, 0},
        {"outside the client area", 0, 10, true, 0},
        {"only the left pane shown", 1, 10, false, 0},
        {"only the right pane shown", 2, -10, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The window is shared by all rows, so the pair is set back before each one. The patterns
        // from SetUp have to survive this call as well as the drop.
        window_->openPair(str::path_to_utf8(files_[0]), str::path_to_utf8(files_[1]));
        window_->currentSelection().setViewSide(c.viewSide);
        drop({files_[2]}, {separatorX() + c.xFromSeparator, 20}, c.outside);
        EXPECT_EQ(side(c.replaced), files_[2]);
        EXPECT_EQ(side(1 - c.replaced), files_[1 - c.replaced]);
        EXPECT_EQ(window_->currentSelection().item(0).excludePatterns(), "*.bak");
        EXPECT_EQ(window_->currentSelection().item(1).excludePatterns(), "tmp");
    }
}

TEST_F(DropFilesTest, OneFolderOnAFolderPairKeepsTheOtherSidesFolderAsGiven) {
    std::vector<fs::path> folders;
    for (const wchar_t* name : {L"a", L"b", L"c"}) {
        folders.push_back(folder_.path() / name);
        fs::create_directory(folders.back());
        testing_support::write_file(folders.back() / L"x.txt", str::to_utf8(name) + "\r\n");
    }
    ASSERT_EQ(window_->openPair(str::path_to_utf8(folders[0]), str::path_to_utf8(folders[1])), 0);
    ASSERT_GT(separatorX(), 0);
    // Ten pixels left of the separator, so side 0 takes the new folder and side 1 must stay as it
    // was.
    drop({folders[2]}, {separatorX() - 10, 20});
    ItemSelection& shown = window_->currentSelection();
    EXPECT_EQ(shown.leftPath().path(), folders[2]);
    // Not its "*.*" pattern, which would show as the side's title and go on into Refresh.
    EXPECT_EQ(shown.rightPath().path(), folders[1]);
    EXPECT_EQ(shown.item(1).displayName().find('*'), std::string::npos) << shown.item(1).displayName();
    EXPECT_GT(window_->view()->rowCount(), 0);
}

// Recording shell calls: names from a list, a point, and the finish counted.
struct FakeShell {
    // The state is static because DropShell holds plain function pointers, which cannot carry an
    // object. It outlasts each handler, so a test sets what it needs beforehand.
    static inline std::vector<std::wstring> names;
    static inline int finished = 0;
    static inline BOOL inClient = TRUE;

    static UINT WINAPI queryFile(HDROP, UINT index, LPWSTR buffer, UINT size) {
        // DragQueryFile's convention: this index asks for the number of names.
        if (index == 0xFFFFFFFF)
            return static_cast<UINT>(names.size());
        const std::wstring& name = names.at(index);
        // The length leaves out the terminating NUL, so the caller has to add room for it.
        if (buffer == nullptr)
            return static_cast<UINT>(name.size());
        // One place is kept for the NUL: a buffer of 4 receives "a.t" from "a.txt".
        const UINT copied = std::min<UINT>(static_cast<UINT>(name.size()), size - 1);
        std::copy_n(name.begin(), copied, buffer);
        buffer[copied] = L'\0';
        return copied;
    }
    static BOOL WINAPI queryPoint(HDROP, POINT* point) {
        *point = {300, 7};
        // The point is filled in even when the answer is FALSE, so a caller has to look at the
        // result to notice a drop outside.
        return inClient;
    }
    static void WINAPI finish(HDROP) { ++finished; }
    static DropShell shell() { return {&queryFile, &queryPoint, &finish}; }
};

TEST(DropHandler, ReadsTheFirstTwoNamesSkipsEmptyOnesAndAlwaysFinishes) {
    // An arbitrary value is enough, since the fake functions never look at the handle.
    const HDROP handle = reinterpret_cast<HDROP>(static_cast<uintptr_t>(0x1234));
    FakeShell::finished = 0;
    FakeShell::names = {L"", L"C:\\caf\u00e9.txt", L"", L"D:\\b.txt", L"E:\\never.txt"};
    {
        // The inner block ends the handler's life before the count is read, because finishing is
        // left to its destructor.
        DropHandler drop(handle, FakeShell::shell());
        // Of the five names, those at index 1 and 3 are taken: the empty ones do not use up a
        // place, and the fifth is left out.
        const DroppedPair pair = drop.getFiles();
        EXPECT_EQ(pair.first, "C:\\caf\xC3\xA9.txt");
        EXPECT_EQ(pair.second, "D:\\b.txt");
        FakeShell::inClient = TRUE;
        EXPECT_EQ(drop.getDropX(), 300);
        FakeShell::inClient = FALSE;
        // The fake still supplies 300 here, so the 0 comes from the FALSE result.
        EXPECT_EQ(drop.getDropX(), 0);
    }
    EXPECT_EQ(FakeShell::finished, 1);

    FakeShell::names = {};
    {
        DropHandler drop(handle, FakeShell::shell());
        const DroppedPair pair = drop.getFiles();
        EXPECT_TRUE(pair.first.empty());
        EXPECT_TRUE(pair.second.empty());
    }
    EXPECT_EQ(FakeShell::finished, 2);

    FakeShell::names = {L"a"};
    // The exception leaves the block after the names were read. Unwinding destroys the handler, so
    // the count still rises from 2 to 3.
    EXPECT_THROW(
        {
            DropHandler drop(handle, FakeShell::shell());
            drop.getFiles();
            throw std::runtime_error("the comparison failed");
        },
        std::runtime_error);
    EXPECT_EQ(FakeShell::finished, 3);
}

}  // namespace
