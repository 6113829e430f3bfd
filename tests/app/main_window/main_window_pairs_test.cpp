// The main window on real files inside the test process, its boxes answered
// by a script (or, where their text is what counts, shown and answered as a
// user would): what the save prompt writes, keeps and says for every mix of
// answers and failures, that the commands leaving an edited pair ask first,
// how the stack of pairs survives comparisons that fail, and what the window
// shows after a failure, a Close or a save.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "app/command_ids.h"
#include "app/main_window/main_window.h"
#include "app/main_window/main_window_fixture.h"
#include "bgd/bgd_queue.h"
#include "bgd/hash_cache.h"
#include "bgd/hash_cache_key.h"
#include "compare/item_selection.h"
#include "conv/converter_engine.h"
#include "file/unfinished_saves.h"
#include "gui/disp_window.h"
#include "gui/message_box.h"
#include "gui/real_boxes.h"
#include "item/base_item.h"
#include "item/save_step_file_system.h"
#include "settings/history_list.h"
#include "settings/norvo_options.h"
#include "support/file_index.h"
#include "support/folder_tree.h"
#include "support/frozen_folder.h"
#include "support/scripted_boxes.h"
#include "support/temp_folder.h"
#include "util/kernel_handle.h"
#include "util/str.h"
#include "util/win_error.h"
#include "util/xxh3.h"

namespace {

using testing_support::ScriptedBoxes;
namespace fs = std::filesystem;

std::string lines(int count, int changed = 0, int from = 1) {
    std::string text;
    for (int i = from; i <= count; ++i)
        text += (i == changed ? "changed " : "line ") + std::to_string(i) + "\r\n";
    return text;
}

const std::string kLeft = lines(10);
const std::string kRight = lines(10, 5);
// Each side without its first line.
const std::string kLeftEdited = lines(10, 0, 2);
const std::string kRightEdited = lines(10, 5, 2);

// A line's text without its line end.
std::string bare(const std::optional<std::string>& line) {
    std::string text = line.value_or("");
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// The real writer, made to fail on request for one side.
class FailingWriter final : public ISideWriter {
public:
    std::unique_ptr<TextItem> build(BaseItem& item, const std::vector<DiffRow>& rows, uint32_t sideFlag) override {
        if (sideFlag == failBuild)
            throw std::runtime_error("injected build failure");
        return real_.build(item, rows, sideFlag);
    }
    SaveCommit commit(BaseItem& item, TextItem& text, bool backup) override {
        const uint32_t flag = item.path().filename() == L"left.txt" ? RowFlags::LeftEdited : RowFlags::RightEdited;
        if (throwCommit)
            throw std::runtime_error("injected commit failure");
        if (flag == failCommit && (failCode == SaveCommit::RenameFailed || backup))
            return failCode;
        return real_.commit(item, text, backup);
    }

    uint32_t failBuild = 0;
    uint32_t failCommit = 0;
    SaveCommit failCode = SaveCommit::Saved;
    bool throwCommit = false;

private:
    BaseItemSideWriter real_;
};

// Whether a window of this thread with this caption shows.
bool thread_window_shows(const char* caption) {
    struct Search {
        const char* caption;
        bool found;
    } search{caption, false};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM data) -> BOOL {
            auto* wanted = reinterpret_cast<Search*>(data);
            char text[64] = {};
            GetWindowTextA(window, text, sizeof(text));
            if (IsWindowVisible(window) && std::string_view(text) == wanted->caption) {
                wanted->found = true;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

class MainWindowPairsTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        pair_ = folder_.path() / L"pair";
        fs::create_directory(pair_);
        left_ = pair_ / L"left.txt";
        right_ = pair_ / L"right.txt";
        testing_support::write_file(left_, kLeft);
        testing_support::write_file(right_, kRight);
    }

    // Folders "a" and "b", each holding `subPath` with one side of the text pair.
    std::pair<fs::path, fs::path> makeFolderPair(const fs::path& subPath) {
        const fs::path leftFolder = folder_.path() / L"a";
        const fs::path rightFolder = folder_.path() / L"b";
        fs::create_directories((leftFolder / subPath).parent_path());
        fs::create_directories((rightFolder / subPath).parent_path());
        testing_support::write_file(leftFolder / subPath, kLeft);
        testing_support::write_file(rightFolder / subPath, kRight);
        return {leftFolder, rightFolder};
    }

    // Folder views are shown, so that their rows are laid out to be opened.
    std::unique_ptr<MainWindow> openPair(const fs::path& left, const fs::path& right, int show = SW_HIDE) {
        auto window = std::make_unique<MainWindow>(GetModuleHandleW(nullptr), show, *options_);
        window->openStartPaths(left.string(), right.string());
        EXPECT_EQ(window->compareCurrent(), 0);
        return window;
    }

    // Deletes the first line of the given sides.
    static void editFirstLine(MainWindow& window, int32_t sides) {
        ItemSelection& pair = window.currentSelection();
        for (int32_t side : {marked_side::Left, marked_side::Right}) {
            if ((sides & side) == 0)
                continue;
            pair.setMark(0, 0, side);
            ASSERT_TRUE(pair.clearMarked());
        }
    }

    static int32_t editedSides(MainWindow& window) {
        int32_t sides = 0;
        for (const DiffRow& row : window.currentSelection().table().rows) {
            if (row.loadFlags() & RowFlags::LeftEdited)
                sides |= marked_side::Left;
            if (row.loadFlags() & RowFlags::RightEdited)
                sides |= marked_side::Right;
        }
        return sides;
    }

    std::set<std::wstring> strayFiles() const {
        std::set<std::wstring> found;
        for (const fs::directory_entry& entry : fs::directory_iterator(pair_)) {
            const std::wstring name = entry.path().filename().wstring();
            if (name != L"left.txt" && name != L"right.txt" && name != L"left.txt.BAK" && name != L"right.txt.BAK")
                found.insert(name);
        }
        return found;
    }

    // Opens the row of the shown folder pair whose left entry has this name.
    static MainWindow::RowOpening openFileRow(MainWindow& window, const std::wstring& name) {
        DispWindow& view = *window.view();
        view.refreshRows();
        for (int32_t i = 0; i < view.rowCache().entryCount(); ++i) {
            const std::optional<fs::path> entry = window.currentSelection().rowPath(1, view.rowCache().tableRow(i));
            if (entry && entry->filename() == name) {
                // As Enter does: the row marked first, then opened.
                view.selectViewRow(i, marked_side::Left | marked_side::Right);
                return window.openRow(i);
            }
        }
        return MainWindow::RowOpening::NoRow;
    }

    // The table row of a folder pair whose left entry has this name; -1 for none.
    static int32_t leftRowNamed(ItemSelection& pair, const std::wstring& name) {
        for (int32_t row = 0; row < pair.table().rowCount(); ++row) {
            const std::optional<fs::path> entry = pair.rowPath(1, row);
            if (entry && entry->filename() == name)
                return row;
        }
        return -1;
    }

    static void close(MainWindow& window) {
        DestroyWindow(window.hwnd());
        pump_until_quit();
    }

    fs::path pair_;
    fs::path left_;
    fs::path right_;
};

constexpr int32_t L = marked_side::Left;
constexpr int32_t R = marked_side::Right;
constexpr int32_t LR = L | R;

struct SaveCase {
    const char* name;
    int32_t edited;
    MainWindow::SaveIntent intent;
    std::vector<int> answers;
    uint32_t failBuild;
    uint32_t failCommit;
    SaveCommit failCode;
    MainWindow::SaveOutcome expected;
    bool leftWritten;
    bool rightWritten;
    int32_t editsLeft;           // edited sides still on screen (the command that asked reloads or leaves)
    const char* boxMentions;     // a text some box must hold; empty for none
    bool keptNumberedFile;       // the right side's text stays in its numbered file
};

const MainWindow::SaveIntent Leave = MainWindow::SaveIntent::Leave;
const MainWindow::SaveIntent Store = MainWindow::SaveIntent::Store;
constexpr SaveCommit Committed = SaveCommit::Saved;
constexpr SaveCommit NoBackup = SaveCommit::BackupFailed;
constexpr SaveCommit NoRename = SaveCommit::RenameFailed;
constexpr MainWindow::SaveOutcome Yes = MainWindow::SaveOutcome::Saved;
constexpr MainWindow::SaveOutcome No = MainWindow::SaveOutcome::Declined;
constexpr MainWindow::SaveOutcome Cancel = MainWindow::SaveOutcome::Cancelled;
constexpr uint32_t LeftFlag = RowFlags::LeftEdited;
constexpr uint32_t RightFlag = RowFlags::RightEdited;

TEST_F(MainWindowPairsTest, SavePromptWritesOnlyWhatWasConfirmedAndNothingOnCancelOrFailure) {
    const SaveCase cases[] = {
        {"left yes", L, Leave, {IDYES}, 0, 0, Committed, Yes, true, false, L, "Save Modifications?", false},
        {"left no", L, Leave, {IDNO}, 0, 0, Committed, No, false, false, L, "", false},
        {"left cancel", L, Leave, {IDCANCEL}, 0, 0, Committed, Cancel, false, false, L, "", false},
        {"right only cancel", R, Leave, {IDCANCEL}, 0, 0, Committed, Cancel, false, false, R, "", false},
        {"both, cancel at right", LR, Leave, {IDYES, IDCANCEL}, 0, 0, Committed, Cancel, false, false, LR, "", false},
        {"both no", LR, Leave, {IDNO, IDNO}, 0, 0, Committed, No, false, false, LR, "", false},
        {"both yes", LR, Leave, {IDYES, IDYES}, 0, 0, Committed, Yes, true, true, LR, "", false},
        {"right text cannot be built", LR, Leave, {IDYES, IDYES, IDOK}, RightFlag, 0, Committed, Cancel, false, false, LR,
         "injected build failure", false},
        {"left rename fails", LR, Leave, {IDYES, IDYES, IDOK}, 0, LeftFlag, NoRename, Cancel, false, false, LR,
         "could not be saved", false},
        {"right rename fails after left", LR, Leave, {IDYES, IDYES, IDOK}, 0, RightFlag, NoRename, Cancel, true,
         false, 0, "kept in", true},
        {"no backup, refused", L, Leave, {IDYES, IDNO}, 0, LeftFlag, NoBackup, Cancel, false, false, L,
         "Save without backup?", false},
        {"no backup, accepted", L, Leave, {IDYES, IDYES}, 0, LeftFlag, NoBackup, Yes, true, false, L,
         "Save without backup?", false},
        {"store, right declined, not discarded", LR, Store, {IDYES, IDNO, IDNO}, 0, 0, Committed, Cancel, false, false, LR,
         "discard", false},
        {"store, right declined and discarded", LR, Store, {IDYES, IDNO, IDYES}, 0, 0, Committed, Yes, true, false, LR,
         "discard", false},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::write_file(left_, kLeft);
        testing_support::write_file(right_, kRight);
        for (const fs::path& stray : {fs::path(left_) += L".BAK", fs::path(right_) += L".BAK"})
            fs::remove(stray);
        options_->backup = true;
        std::unique_ptr<MainWindow> window = openPair(left_, right_);
        FailingWriter writer;
        writer.failBuild = c.failBuild;
        writer.failCommit = c.failCommit;
        writer.failCode = c.failCode;
        window->setSideWriter(writer);
        editFirstLine(*window, c.edited);
        MainWindow::SaveOutcome result = MainWindow::SaveOutcome::NothingEdited;
        {
            ScriptedBoxes boxes(c.answers);
            result = window->saveModifications(c.intent);
            EXPECT_EQ(boxes.unused(), 0u) << boxes.joined();
            if (*c.boxMentions != 0) {
                EXPECT_NE(boxes.joined().find(c.boxMentions), std::string::npos) << boxes.joined();
            }
        }
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(testing_support::read_file(left_), c.leftWritten ? kLeftEdited : kLeft);
        EXPECT_EQ(testing_support::read_file(right_), c.rightWritten ? kRightEdited : kRight);
        const bool leftBackup = c.leftWritten && !(c.failCommit == LeftFlag && c.failCode == SaveCommit::BackupFailed);
        EXPECT_EQ(fs::exists(fs::path(left_) += L".BAK"), leftBackup);
        if (leftBackup) {
            EXPECT_EQ(testing_support::read_file(fs::path(left_) += L".BAK"), kLeft);
        }
        EXPECT_EQ(editedSides(*window), c.editsLeft);
        const std::set<std::wstring> stray = strayFiles();
        ASSERT_EQ(stray.size(), c.keptNumberedFile ? 1u : 0u);
        if (c.keptNumberedFile) {
            EXPECT_EQ(testing_support::read_file(pair_ / *stray.begin()), kRightEdited);
        }
        for (const std::wstring& name : stray)
            fs::remove(pair_ / name);
        close(*window);
    }
}


// Another program holds the file open without letting it be deleted or
// renamed: the save fails, and its real box names the step that failed, the
// new text and the file, gives the system's reason and says what was left:
// the file and its older backup as they were, the new text removed and the
// edits on screen.
TEST_F(MainWindowPairsTest, ASaveBlockedByAnotherProgramKeepsTheOlderBackupAndSaysWhy) {
    testing_support::write_file(left_, kLeft);
    testing_support::write_file(right_, kRight);
    const fs::path bak = fs::path(left_) += L".BAK";
    testing_support::write_file(bak, "older backup\r\n");
    options_->backup = true;
    std::unique_ptr<MainWindow> window = openPair(left_, right_);
    editFirstLine(*window, L);

    HANDLE held = CreateFileW(left_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // What the system says to anyone putting another file in its place, or
    // opening it to delete it.
    std::vector<std::string> reasons;
    const fs::path probe = pair_ / L"probe.tmp";
    testing_support::write_file(probe, "probe");
    ASSERT_FALSE(MoveFileExW(probe.c_str(), left_.c_str(), MOVEFILE_REPLACE_EXISTING));
    reasons.push_back(WinError::fromLastError().message);
    ASSERT_TRUE(DeleteFileW(probe.c_str()));
    HANDLE deleting = CreateFileW(left_.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_EQ(deleting, INVALID_HANDLE_VALUE);
    reasons.push_back(WinError::fromLastError().message);

    MainWindow::SaveOutcome result = MainWindow::SaveOutcome::NothingEdited;
    {
        dialog_testing::RealBoxes boxes([](std::string_view text) {
            if (text.find("Save Modifications?") != std::string_view::npos)
                return IDYES;
            return text.find("could not be saved") != std::string_view::npos ? IDOK : 0;
        });
        result = window->saveModifications(MainWindow::SaveIntent::Leave);
        ASSERT_EQ(boxes.count("could not be saved"), 1u) << boxes.joined();
        for (const dialog_testing::SeenBox& box : boxes.seen) {
            if (box.text.find("could not be saved") == std::string::npos)
                continue;
            EXPECT_TRUE(std::any_of(reasons.begin(), reasons.end(), [&](const std::string& reason) {
                return box.text ==
                       fmt::format(
                           "The file could not be saved.\n\nThe new text\n{}\ncould not replace\n{}\n\n{}\n\n"
                           "left.txt and its backup left.txt.BAK are unchanged.\n\nleft.000 was removed. The "
                           "modifications stay on screen.",
                           str::path_to_utf8(pair_ / L"left.000"), str::path_to_utf8(left_), reason);
            })) << box.text;
        }
    }
    CloseHandle(held);
    EXPECT_EQ(result, MainWindow::SaveOutcome::Cancelled);
    EXPECT_EQ(testing_support::read_file(left_), kLeft);
    EXPECT_EQ(testing_support::read_file(bak), "older backup\r\n");
    EXPECT_NE(testing_support::file_index_of(bak), testing_support::file_index_of(left_)) << "the backup is no second name of the file";
    EXPECT_EQ(strayFiles(), std::set<std::wstring>{});
    EXPECT_EQ(editedSides(*window), L) << "the edits stay on screen";
    close(*window);
}

// The real writer, the item's file system swapped for one given at the commit.
class FileSystemWriter final : public ISideWriter {
public:
    explicit FileSystemWriter(IFileSystem& files) : files_(files) {}
    std::unique_ptr<TextItem> build(BaseItem& item, const std::vector<DiffRow>& rows, uint32_t sideFlag) override {
        return real_.build(item, rows, sideFlag);
    }
    SaveCommit commit(BaseItem& item, TextItem& text, bool backup) override {
        item.setFileSystem(&files_);
        return real_.commit(item, text, backup);
    }

private:
    IFileSystem& files_;
    BaseItemSideWriter real_;
};

// What the system says to a program replacing or deleting the file, which
// another program holds open without letting it be deleted.
std::vector<std::string> refusalsOfHeld(const fs::path& path) {
    std::vector<std::string> reasons;
    const fs::path probe = path.parent_path() / L"probe.tmp";
    testing_support::write_file(probe, "probe");
    if (!MoveFileExW(probe.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING))
        reasons.push_back(WinError::fromLastError().message);
    DeleteFileW(probe.c_str());
    const FileHandle deleting(CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, 0, nullptr));
    if (!deleting)
        reasons.push_back(WinError::fromLastError().message);
    return reasons;
}

// Every box about a backup says the system's reason, and where a backup
// stays under a numbered name, it names it: the user never has to read the
// log to find the version before.
TEST_F(MainWindowPairsTest, TheBackupBoxesSayWhyAndWhereTheBackupIs) {
    enum class Trouble {
        OldBackupHeld,           // the new backup cannot replace it
        NameRefused,             // the file is saved, its backup cannot take the .BAK name
        InterruptedBackupStays,  // a killed save's backup cannot take it either
    };
    struct Case {
        const char* what;
        Trouble trouble;
        std::vector<int> answers;
        MainWindow::SaveOutcome expected;
        // The box after "Save Modifications?", with {0} the left file, {1}
        // the system's reason and {2} the backup kept.
        const char* box;
    };
    const Case cases[] = {
        {"old backup held", Trouble::OldBackupHeld, {IDYES, IDNO}, Cancel,
         "The backup file could not be created:\n{0}.BAK\n\n{1}\n\nSave without backup?"},
        {"backup name refused", Trouble::NameRefused, {IDYES, IDOK}, Yes,
         "{0}\n\nThe file was saved, but its backup could not take the name:\n{0}.BAK\n\n{1}\n\nThe backup is:\n{2}"},
        {"interrupted save's backup stays", Trouble::InterruptedBackupStays, {IDYES, IDOK, IDNO}, Cancel,
         "{0}\n\nThe backup left by an interrupted save could not take the name:\n{0}.BAK\n\n{1}\n\nThe backup "
         "is:\n{2}"},
    };
    const fs::path bak = fs::path(left_) += L".BAK";
    const fs::path numbered = pair_ / L"left.001";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::write_file(left_, kLeft);
        testing_support::write_file(right_, kRight);
        testing_support::write_file(bak, "older backup\r\n");
        std::string keptBytes = kLeft;
        if (c.trouble == Trouble::InterruptedBackupStays) {
            // A save killed after it replaced the file, its backup (a second
            // name of the version before) not yet named .BAK.
            keptBytes = "previous\r\n";
            testing_support::write_file(left_, keptBytes);
            ASSERT_TRUE(CreateHardLinkW(numbered.c_str(), left_.c_str(), nullptr));
            const std::optional<FileIdentity> previous = UnfinishedSaves::identityOf(left_);
            ASSERT_TRUE(previous);
            SaveClaim claim = UnfinishedSaves::shared().claimBackup(left_, numbered, *previous);
            ASSERT_TRUE(claim);
            ASSERT_TRUE(claim.markWritten());
            claim.leaveForNextSave();
            const fs::path saved = pair_ / L"saved.tmp";
            testing_support::write_file(saved, kLeft);
            ASSERT_TRUE(MoveFileExW(saved.c_str(), left_.c_str(), MOVEFILE_REPLACE_EXISTING));
        }
        options_->backup = true;
        SaveStepFileSystem files;
        if (c.trouble == Trouble::NameRefused)
            files.refuseRenamesTo = bak;
        FileSystemWriter writer(files);
        std::unique_ptr<MainWindow> window = openPair(left_, right_);
        window->setSideWriter(writer);
        editFirstLine(*window, L);
        // Another program holds the old backup without letting it be deleted or replaced.
        FileHandle held;
        std::vector<std::string> reasons = {WinError::fromCode(ERROR_ACCESS_DENIED).message};
        if (c.trouble != Trouble::NameRefused) {
            held.reset(CreateFileW(bak.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
            ASSERT_TRUE(held);
            reasons = refusalsOfHeld(bak);
            ASSERT_FALSE(reasons.empty());
        }
        MainWindow::SaveOutcome result = MainWindow::SaveOutcome::NothingEdited;
        {
            ScriptedBoxes boxes(c.answers);
            result = window->saveModifications(Leave);
            EXPECT_EQ(boxes.unused(), 0u) << boxes.joined();
            ASSERT_GE(boxes.texts.size(), 2u) << boxes.joined();
            const std::string& box = boxes.texts[1];
            EXPECT_TRUE(std::any_of(reasons.begin(), reasons.end(), [&](const std::string& reason) {
                return box == fmt::format(fmt::runtime(c.box), str::path_to_utf8(left_), reason,
                                          str::path_to_utf8(numbered));
            })) << box;
        }
        held.close();
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(testing_support::read_file(left_), c.expected == Yes ? kLeftEdited : kLeft);
        if (c.trouble == Trouble::OldBackupHeld) {
            EXPECT_EQ(strayFiles(), std::set<std::wstring>{});
        } else {
            EXPECT_EQ(strayFiles(), std::set<std::wstring>{L"left.001"});
            EXPECT_EQ(testing_support::read_file(numbered), keptBytes) << "the backup is where the box says";
        }
        close(*window);
        window.reset();
        fs::remove(numbered);
    }
}

// A side whose new text cannot be made beside its file (the folder of a
// read-only share, say) names the temporary file and gives the system's
// reason, and nothing changes: the file, its folder and the edits on screen.
TEST_F(MainWindowPairsTest, ASideWhoseNewTextCannotBeMadeSaysWhereAndWhy) {
    options_->backup = true;
    // Opening only reads: the folder refuses new files from the start.
    testing_support::FrozenFolder frozen(pair_);
    if (!frozen.frozen())
        GTEST_SKIP() << "the host cannot make the folder refuse new files";
    std::unique_ptr<MainWindow> window = openPair(left_, right_);
    editFirstLine(*window, L);
    const std::string name = window->currentSelection().item(0).displayName();
    MainWindow::SaveOutcome result = MainWindow::SaveOutcome::NothingEdited;
    {
        ScriptedBoxes boxes({IDYES, IDOK});
        result = window->saveModifications(Store);
        EXPECT_EQ(boxes.unused(), 0u) << boxes.joined();
        ASSERT_EQ(boxes.texts.size(), 2u) << boxes.joined();
        EXPECT_EQ(boxes.texts[1],
                  fmt::format("{}\n\nCannot Store Modifications\n\nThe file for the new text could not be "
                              "made:\n{}\n\n{}\n\nleft.txt is unchanged.\n\nThe modifications stay on screen.",
                              name, str::path_to_utf8(pair_ / L"left.000"), frozen.refusal()));
    }
    EXPECT_EQ(result, Cancel);
    EXPECT_EQ(testing_support::read_file(left_), kLeft);
    EXPECT_EQ(strayFiles(), std::set<std::wstring>{});
    EXPECT_EQ(editedSides(*window), L) << "the edits stay on screen";
    close(*window);
}

TEST_F(MainWindowPairsTest, ASaveEndedByAnExceptionLeavesNoNumberedFileBehind) {
    testing_support::write_file(left_, kLeft);
    testing_support::write_file(right_, kRight);
    std::unique_ptr<MainWindow> window = openPair(left_, right_);
    FailingWriter writer;
    writer.throwCommit = true;
    window->setSideWriter(writer);
    editFirstLine(*window, LR);
    {
        ScriptedBoxes boxes({IDYES, IDYES});
        EXPECT_THROW(window->saveModifications(MainWindow::SaveIntent::Leave), std::runtime_error);
    }
    EXPECT_EQ(testing_support::read_file(left_), kLeft);
    EXPECT_EQ(testing_support::read_file(right_), kRight);
    EXPECT_EQ(strayFiles(), std::set<std::wstring>{});
    close(*window);
}

TEST_F(MainWindowPairsTest, EveryCommandLeavingAnEditedPairAsksAndCancelKeepsItAll) {
    struct Leaving {
        const char* name;
        UINT message;
        WPARAM command;
        size_t questions;  // Back with nowhere to go asks nothing
    };
    const Leaving commands[] = {
        {"close", WM_COMMAND, IDM_CLOSE, 1},           {"refresh", WM_COMMAND, IDM_REFRESH, 1},
        {"swap", WM_COMMAND, IDM_SWAP_SIDES, 1},       {"compare again", WM_COMMAND, IDM_COMPARE_AGAIN, 1},
        {"unconverted view", WM_COMMAND, IDM_UNCONVERTED_VIEW, 1}, {"re-verify", WM_COMMAND, IDM_REVERIFY, 1},
        {"window closed", WM_CLOSE, 0, 1},             {"back, nowhere to go", WM_COMMAND, IDM_BACK_TO_OVERVIEW, 0},
        {"next files, none", WM_COMMAND, IDM_NEXT_FILES, 0},
    };
    std::unique_ptr<MainWindow> window = openPair(left_, right_);
    editFirstLine(*window, L);
    ItemSelection* shown = &window->currentSelection();
    const bool unconverted = converters::unconvertedView();
    for (const Leaving& command : commands) {
        SCOPED_TRACE(command.name);
        ScriptedBoxes boxes({IDCANCEL});
        SendMessageA(window->hwnd(), command.message, command.command, 0);
        EXPECT_EQ(boxes.texts.size(), command.questions) << boxes.joined();
        if (!boxes.texts.empty()) {
            EXPECT_NE(boxes.texts[0].find("Save Modifications?"), std::string::npos);
        }
        EXPECT_TRUE(IsWindow(window->hwnd()));
        EXPECT_EQ(&window->currentSelection(), shown);
        EXPECT_EQ(editedSides(*window), L);
        EXPECT_EQ(converters::unconvertedView(), unconverted);
        EXPECT_EQ(testing_support::read_file(left_), kLeft);
        EXPECT_TRUE(strayFiles().empty());
    }
    // A pair given by a drop asks the same way.
    {
        ScriptedBoxes boxes({IDCANCEL});
        EXPECT_EQ(window->openPair(right_.string(), left_.string()), IDCANCEL);
        EXPECT_EQ(boxes.texts.size(), 1u);
    }
    EXPECT_EQ(&window->currentSelection(), shown);
    EXPECT_EQ(editedSides(*window), L);
    // Compare Again after Yes reads the written file, not the loaded lines.
    {
        ScriptedBoxes boxes({IDYES});
        SendMessageA(window->hwnd(), WM_COMMAND, IDM_COMPARE_AGAIN, 0);
    }
    EXPECT_EQ(testing_support::read_file(left_), kLeftEdited);
    EXPECT_EQ(editedSides(*window), 0);
    ItemSelection& reread = window->currentSelection();
    for (int32_t row = 0; row < reread.table().rowCount(); ++row)
        EXPECT_NE(bare(reread.lineText(row, 0)), "line 1") << row;
    close(*window);
}

TEST_F(MainWindowPairsTest, AFileChangedByAnotherProgramKeepsTheEditsAndIsNeverOverwritten) {
    std::unique_ptr<MainWindow> window = openPair(left_, right_);
    editFirstLine(*window, L);
    // The window lets its files go while it is inactive; another program rewrites one meanwhile.
    SendMessageA(window->hwnd(), WM_KILLFOCUS, 0, 0);
    const std::string theirs = lines(12, 3);
    testing_support::write_file(left_, theirs);
    HANDLE file = CreateFileW(left_.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    FILETIME later{};
    GetSystemTimeAsFileTime(&later);
    later.dwHighDateTime += 1;
    SetFileTime(file, nullptr, nullptr, &later);
    CloseHandle(file);
    ItemSelection* shown = &window->currentSelection();
    {
        // No to the refresh: the edited pair stays, and is not asked about again.
        ScriptedBoxes boxes({IDNO});
        window->checkFilesChanged();
        window->checkFilesChanged();
        ASSERT_EQ(boxes.texts.size(), 1u) << boxes.joined();
        EXPECT_NE(boxes.texts[0].find("Refresh display?"), std::string::npos);
    }
    EXPECT_EQ(&window->currentSelection(), shown);
    EXPECT_EQ(editedSides(*window), L);
    {
        // Saving now would copy the new bytes at the old offsets: the box says so; Cancel keeps the edits.
        ScriptedBoxes boxes({IDYES, IDCANCEL});
        EXPECT_EQ(window->saveModifications(), MainWindow::SaveOutcome::Cancelled);
        EXPECT_NE(boxes.joined().find("Another program"), std::string::npos) << boxes.joined();
    }
    EXPECT_EQ(editedSides(*window), L);
    {
        ScriptedBoxes boxes({IDYES, IDOK});
        EXPECT_EQ(window->saveModifications(), MainWindow::SaveOutcome::Saved);
    }
    EXPECT_EQ(testing_support::read_file(left_), theirs);
    EXPECT_TRUE(strayFiles().empty());
    close(*window);
}

TEST_F(MainWindowPairsTest, APairReadAgainUnderTheSavePromptIsNeverWrittenInto) {
    struct Case {
        const char* name;
        const char* rereadAt;  // the box during which the pair is read again
        uint32_t failCommit;
        SaveCommit failCode;
    };
    const Case cases[] = {
        {"at the question", "Save Modifications?", 0, SaveCommit::Saved},
        {"at the backup question", "Save without backup?", LeftFlag, SaveCommit::BackupFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::write_file(left_, kLeft);
        options_->backup = true;
        std::unique_ptr<MainWindow> window = openPair(left_, right_);
        FailingWriter writer;
        writer.failCommit = c.failCommit;
        writer.failCode = c.failCode;
        window->setSideWriter(writer);
        editFirstLine(*window, L);
        std::vector<std::string> texts;
        MainWindow* shown = window.get();
        const win::MessageBoxAnswerer previous = win::set_message_box_answerer(
            [&texts, &c, shown](HWND, std::string_view text, std::string_view, UINT) {
                texts.emplace_back(text);
                // Whatever reads the pair again while the box is open.
                if (text.find(c.rereadAt) != std::string_view::npos) {
                    EXPECT_EQ(shown->reloadPair(false), 0);
                }
                return IDYES;
            });
        const MainWindow::SaveOutcome result = window->saveModifications(Store);
        win::set_message_box_answerer(previous);
        EXPECT_EQ(result, MainWindow::SaveOutcome::Cancelled);
        EXPECT_EQ(testing_support::read_file(left_), kLeft);
        ASSERT_FALSE(texts.empty());
        EXPECT_NE(texts.back().find("The comparison changed while the save prompt was open"), std::string::npos)
            << texts.back();
        EXPECT_TRUE(strayFiles().empty());
        close(*window);
    }
}

TEST_F(MainWindowPairsTest, RefreshOfAnOpenedFilePairLeavesNothingToUndo) {
    const auto [leftFolder, rightFolder] = makeFolderPair(L"x.txt");
    std::unique_ptr<MainWindow> window = openPair(leftFolder, rightFolder, SW_SHOWNORMAL);
    DispWindow& view = *window->view();
    view.refreshRows();
    int32_t fileRow = -1;
    for (int32_t i = 0; i < view.rowCache().entryCount(); ++i) {
        const DiffRow* row = window->currentSelection().row(view.rowCache().tableRow(i));
        if (row != nullptr && row->left >= 0 && row->right >= 0)
            fileRow = i;
    }
    ASSERT_GE(fileRow, 0);
    ASSERT_EQ(window->openRow(fileRow), MainWindow::RowOpening::Opened);
    ASSERT_EQ(window->selectionDepth(), 2u);
    editFirstLine(*window, L);
    ASSERT_FALSE(window->currentSelection().history().undoRecords.empty());
    {
        ScriptedBoxes boxes({IDNO});
        SendMessageA(window->hwnd(), WM_COMMAND, IDM_REFRESH, 0);
    }
    EXPECT_EQ(window->selectionDepth(), 2u);
    EXPECT_TRUE(window->currentSelection().history().undoRecords.empty());
    EXPECT_EQ(editedSides(*window), 0);
    SendMessageA(window->hwnd(), WM_COMMAND, IDM_UNDO, 0);
    EXPECT_EQ(bare(window->currentSelection().lineText(0, 0)), "line 1");
    // Back with a written side: it is gone with the pair, the parent shows again.
    editFirstLine(*window, L);
    {
        ScriptedBoxes boxes({IDYES});
        SendMessageA(window->hwnd(), WM_COMMAND, IDM_BACK_TO_OVERVIEW, 0);
    }
    EXPECT_EQ(window->selectionDepth(), 1u);
    EXPECT_EQ(testing_support::read_file(leftFolder / L"x.txt"), kLeftEdited);
    close(*window);
}

// Binary Comparison on pairs that agree in size and time, with the
// background pass stopped first so that the command finds them undecided:
// the same bytes end equal, other bytes different, and a file no one may
// read leaves its row pending without holding the command up.
TEST_F(MainWindowPairsTest, BinaryComparisonDecidesEveryPendingPair) {
    constexpr int kPairs = 400;
    constexpr int kEveryDifferent = 7;
    const fs::path leftFolder = folder_.path() / L"a";
    const fs::path rightFolder = folder_.path() / L"b";
    const testing_support::LocalTime when;
    const auto name = [](int i) { return L"f" + std::to_wstring(i) + L".bin"; };
    for (int i = 0; i < kPairs; ++i) {
        const std::string bytes = "pair " + std::to_string(i) + std::string(200, 'x');
        std::string other = bytes;
        if (i % kEveryDifferent == 0)
            other.back() = 'y';
        testing_support::write_file_at(leftFolder / name(i), bytes, when);
        testing_support::write_file_at(rightFolder / name(i), other, when);
    }
    const int kLocked = 1;
    FileHandle locked(CreateFileW((leftFolder / name(kLocked)).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(locked);

    std::unique_ptr<MainWindow> window = openPair(leftFolder, rightFolder);
    window->view()->resetHashing();
    ItemSelection& pair = window->currentSelection();
    const auto pending = [&](int32_t row) {
        return (pair.table().rows[static_cast<size_t>(row)].loadFlags() & RowFlags::ContentPending) != 0;
    };
    int32_t undecided = 0;
    for (int32_t row = 0; row < pair.table().rowCount(); ++row)
        undecided += pending(row) ? 1 : 0;
    ASSERT_GT(undecided, 1) << "the background pass decided the pairs before it was stopped";

    EXPECT_EQ(window->binaryComparison(), 0);
    for (int i = 0; i < kPairs; ++i) {
        SCOPED_TRACE(i);
        const int32_t row = leftRowNamed(pair, name(i));
        ASSERT_GE(row, 0);
        const uint32_t flags = pair.table().rows[static_cast<size_t>(row)].loadFlags();
        if (i == kLocked) {
            EXPECT_TRUE(pending(row));
            EXPECT_EQ(flags & RowFlags::HashQueued, 0u);
            continue;
        }
        EXPECT_FALSE(pending(row));
        EXPECT_EQ((flags & RowFlags::Different) != 0, i % kEveryDifferent == 0);
    }
    close(*window);
}

TEST_F(MainWindowPairsTest, RefreshAndSwapOfAFolderPairKeepTheFoldersAsGiven) {
    const auto [leftFolder, rightFolder] = makeFolderPair(L"x.txt");
    std::unique_ptr<MainWindow> window = openPair(leftFolder, rightFolder);
    const auto names = [&] {
        return std::pair(window->currentSelection().item(0).displayName(),
                         window->currentSelection().item(1).displayName());
    };
    const auto opened = names();
    EXPECT_EQ(opened.first.find('*'), std::string::npos) << opened.first;
    SendMessageA(window->hwnd(), WM_COMMAND, IDM_REFRESH, 0);
    EXPECT_EQ(names(), opened);
    SendMessageA(window->hwnd(), WM_COMMAND, IDM_SWAP_SIDES, 0);
    EXPECT_EQ(names(), std::pair(opened.second, opened.first));
    EXPECT_NE(window->currentSelection().row(0), nullptr);
    close(*window);
}

TEST_F(MainWindowPairsTest, AFilePairWhoseComparisonFailsEndsAtTheFolderPairItWasOpenedFrom) {
    const auto [leftFolder, rightFolder] = makeFolderPair(fs::path(L"sub") / L"x.txt");
    // The sub-folder is a row of its own, opened as a folder pair.
    options_->compare.dirFlags &= ~(dir_flags::Recursive | dir_flags::NoSubfolderRows);
    std::unique_ptr<MainWindow> window = openPair(leftFolder, rightFolder, SW_SHOWNORMAL);
    const auto openFirstPairRow = [&] {
        DispWindow& view = *window->view();
        view.refreshRows();
        for (int32_t i = 0; i < view.rowCache().entryCount(); ++i) {
            const DiffRow* row = window->currentSelection().row(view.rowCache().tableRow(i));
            if (row != nullptr && row->left >= 0 && row->right >= 0)
                return window->openRow(i);
        }
        return MainWindow::RowOpening::NoRow;
    };
    ASSERT_EQ(openFirstPairRow(), MainWindow::RowOpening::Opened);
    ASSERT_EQ(window->selectionDepth(), 2u);
    ItemSelection* subFolders = &window->currentSelection();
    // Held open without sharing, the right file cannot be read.
    HANDLE held = CreateFileW((rightFolder / L"sub" / L"x.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    MainWindow::RowOpening opened = MainWindow::RowOpening::Opened;
    {
        ScriptedBoxes boxes({IDOK, IDOK});
        opened = openFirstPairRow();
        EXPECT_GE(boxes.texts.size(), 1u);
    }
    CloseHandle(held);
    EXPECT_NE(opened, MainWindow::RowOpening::Opened);
    EXPECT_EQ(window->selectionDepth(), 2u);
    EXPECT_EQ(&window->currentSelection(), subFolders);
    EXPECT_EQ(window->view()->model(), subFolders);
    close(*window);
}

TEST_F(MainWindowPairsTest, ASwapWhoseComparisonFailsKeepsHistoriesReadOnlyFlagsAndThePair) {
    options_->readOnlyLeft = true;
    std::unique_ptr<MainWindow> window = openPair(left_, right_);
    ItemSelection* shown = &window->currentSelection();
    HistoryList* leftList = options_->leftHistory.get();
    HistoryList* rightList = options_->rightHistory.get();
    const std::string title = window->title;
    SendMessageA(window->hwnd(), WM_KILLFOCUS, 0, 0);  // the window lets its files go
    HANDLE held = CreateFileW(right_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    {
        ScriptedBoxes boxes({IDOK});
        SendMessageA(window->hwnd(), WM_COMMAND, IDM_SWAP_SIDES, 0);
        EXPECT_NE(boxes.joined().find("could not be completed"), std::string::npos) << boxes.joined();
    }
    CloseHandle(held);
    EXPECT_EQ(options_->leftHistory.get(), leftList);
    EXPECT_EQ(options_->rightHistory.get(), rightList);
    EXPECT_TRUE(options_->readOnlyLeft);
    EXPECT_FALSE(options_->readOnlyRight);
    EXPECT_EQ(window->title, title);
    EXPECT_EQ(title, "Corvanta [Read-only: left]");
    EXPECT_EQ(&window->currentSelection(), shown);
    EXPECT_EQ(window->view()->model(), shown);
    EXPECT_EQ(window->view()->rowCount(), shown->table().rowCount());
    close(*window);
}

TEST_F(MainWindowPairsTest, APairWrittenBeforeAFailedSwapIsReadAgainBeforeItShowsAgain) {
    std::unique_ptr<MainWindow> window = openPair(left_, right_);
    editFirstLine(*window, L);
    ItemSelection* shown = &window->currentSelection();
    // The swapped pair cannot read the right file; the box of that failure
    // lets it go, so the old pair can be read again.
    SendMessageA(window->hwnd(), WM_KILLFOCUS, 0, 0);  // the window lets its files go
    HANDLE held = CreateFileW(right_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::vector<std::string> texts;
    const win::MessageBoxAnswerer previous = win::set_message_box_answerer(
        [&](HWND, std::string_view text, std::string_view, UINT) {
            texts.emplace_back(text);
            if (text.find("Save Modifications?") != std::string_view::npos)
                return IDYES;
            if (held != INVALID_HANDLE_VALUE) {
                CloseHandle(held);
                held = INVALID_HANDLE_VALUE;
            }
            return IDOK;
        });
    SendMessageA(window->hwnd(), WM_COMMAND, IDM_SWAP_SIDES, 0);
    win::set_message_box_answerer(previous);
    if (held != INVALID_HANDLE_VALUE)
        CloseHandle(held);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[1].find("could not be completed"), std::string::npos) << texts[1];
    EXPECT_EQ(testing_support::read_file(left_), kLeftEdited);
    // The old pair is back, read from the written file: no line of the
    // left side is the deleted one, and nothing is left edited.
    ASSERT_EQ(&window->currentSelection(), shown);
    EXPECT_EQ(editedSides(*window), 0);
    int32_t leftLines = 0;
    for (int32_t row = 0; row < shown->table().rowCount(); ++row) {
        const std::optional<std::string> text = shown->lineText(row, 0);
        leftLines += text ? 1 : 0;
        EXPECT_NE(bare(text), "line 1") << row;
    }
    EXPECT_EQ(leftLines, 9);
    EXPECT_EQ(window->view()->rowCount(), shown->table().rowCount());
    close(*window);
}

TEST_F(MainWindowPairsTest, AComparisonThatFailsAtStartLeavesAnEmptyWindowWithThePairCommandsGreyed) {
    // A damaged archive is listed as a folder is: shown, it has a column bar.
    const fs::path archive = folder_.path() / L"damaged.zip";
    testing_support::write_file(archive, std::string("PK\x03\x04", 4) + " not an archive at all");
    const struct {
        const char* name;
        fs::path left;
        fs::path right;
        bool leftHeld;
    } cases[] = {
        {"the left file cannot be read", left_, right_, true},
        {"a damaged archive against a folder", archive, pair_, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto window = std::make_unique<MainWindow>(GetModuleHandleW(nullptr), SW_SHOWNORMAL, *options_);
        window->openStartPaths(c.left.string(), c.right.string());
        // Held open without sharing, the file cannot be read.
        HANDLE held = c.leftHeld ? CreateFileW(c.left.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)
                                 : INVALID_HANDLE_VALUE;
        ASSERT_EQ(held != INVALID_HANDLE_VALUE, c.leftHeld);
        std::vector<std::string> texts;
        bool progressBehind = false;
        const win::MessageBoxAnswerer previous =
            win::set_message_box_answerer([&](HWND, std::string_view text, std::string_view, UINT) {
                texts.emplace_back(text);
                progressBehind = progressBehind || thread_window_shows("Please Wait...");
                return IDOK;
            });
        const int result = window->compareCurrent();
        win::set_message_box_answerer(previous);
        if (held != INVALID_HANDLE_VALUE)
            CloseHandle(held);
        EXPECT_EQ(result, -1);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_NE(texts[0].find("could not be completed"), std::string::npos) << texts[0];
        EXPECT_FALSE(progressBehind) << "\"Please Wait...\" showed behind the warning";

        // Nothing is compared: no pair, no rows, no status, no column bar.
        ItemSelection& shown = window->currentSelection();
        EXPECT_EQ(window->selectionDepth(), 1u);
        EXPECT_EQ(window->view()->model(), &shown);
        EXPECT_EQ(shown.item(0).baseItem(), nullptr);
        EXPECT_EQ(shown.item(1).baseItem(), nullptr);
        EXPECT_TRUE(shown.item(0).path().empty());
        EXPECT_TRUE(shown.item(1).path().empty());
        EXPECT_LE(window->view()->rowCount(), 0);
        EXPECT_EQ(window->view()->statusText(), "");
        EXPECT_EQ(window->view()->metrics().hasColumnBar, 0);

        // Every command that works on a pair is greyed.
        HMENU menu = GetMenu(window->hwnd());
        ASSERT_NE(menu, nullptr);
        SendMessageA(window->hwnd(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(GetSubMenu(menu, 0)), 0);
        for (UINT id : {IDM_EXPORT_REPORT, IDM_SYNCHRONIZE, IDM_PRINT, IDM_REFRESH, IDM_SWAP_SIDES, IDM_CLOSE,
                        IDM_BINARY_COMPARISON, IDM_COPY, IDM_FIND, IDM_REVERIFY})
            EXPECT_NE(GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED, 0u) << "command " << id;
        close(*window);
    }
}

TEST_F(MainWindowPairsTest, CloseLeavesNothingOfTheClosedPairOnScreen) {
    const auto [leftFolder, rightFolder] = makeFolderPair(L"x.txt");
    std::unique_ptr<MainWindow> window = openPair(leftFolder, rightFolder, SW_SHOWNORMAL);
    ASSERT_NE(window->view()->statusText().find("1 different"), std::string::npos) << window->view()->statusText();
    ASSERT_EQ(window->view()->metrics().hasColumnBar, 1);
    SendMessageA(window->hwnd(), WM_COMMAND, IDM_CLOSE, 0);
    EXPECT_FALSE(window->currentSelection().bothSidesLoaded());
    EXPECT_EQ(window->view()->statusText(), "");
    EXPECT_EQ(window->view()->metrics().hasColumnBar, 0);
    EXPECT_LE(window->view()->rowCount(), 0);
    close(*window);
}

TEST_F(MainWindowPairsTest, BackFromASavedFilePairComparesTheFolderPairAgain) {
    options_->backup = true;
    // Sorted by extension, the backup comes before the file it was made of.
    options_->compare.sortMode = sort_mode::Extension;
    options_->compare.dirFlags &= ~dir_flags::Descending;
    const fs::path leftFolder = folder_.path() / L"a";
    const fs::path rightFolder = folder_.path() / L"b";
    fs::create_directories(leftFolder);
    fs::create_directories(rightFolder);
    testing_support::write_file(leftFolder / L"x.txt", "first\r\nsame\r\n");
    testing_support::write_file(rightFolder / L"x.txt", "same\r\n");
    testing_support::write_file(leftFolder / L"y.txt", "other\r\n");
    testing_support::write_file(rightFolder / L"y.txt", "other\r\n");
    std::unique_ptr<MainWindow> window = openPair(leftFolder, rightFolder, SW_SHOWNORMAL);
    ItemSelection* folders = &window->currentSelection();
    window->view()->queue().waitIdle();
    ASSERT_EQ(leftRowNamed(*folders, L"x.txt"), 0);
    ASSERT_EQ(openFileRow(*window, L"x.txt"), MainWindow::RowOpening::Opened);
    ASSERT_EQ(window->selectionDepth(), 2u);

    // The left file loses its first line and then equals the right one.
    editFirstLine(*window, L);
    {
        ScriptedBoxes boxes({IDYES});
        SendMessageA(window->hwnd(), WM_COMMAND, IDM_SAVE_MODIFICATIONS, 0);
        EXPECT_EQ(boxes.unused(), 0u);
    }
    ASSERT_EQ(testing_support::read_file(leftFolder / L"x.txt"), "same\r\n");
    ASSERT_TRUE(fs::exists(leftFolder / L"x.txt.BAK"));
    {
        ScriptedBoxes boxes({});
        SendMessageA(window->hwnd(), WM_COMMAND, IDM_BACK_TO_OVERVIEW, 0);
        EXPECT_TRUE(boxes.texts.empty()) << boxes.joined();
    }
    ASSERT_EQ(window->selectionDepth(), 1u);
    ASSERT_EQ(&window->currentSelection(), folders);
    window->view()->queue().waitIdle();

    // The backup is listed, the file's row describes the file as saved, and
    // the caret is still on it.
    const int32_t backupRow = leftRowNamed(*folders, L"x.txt.BAK");
    ASSERT_GE(backupRow, 0);
    EXPECT_EQ(folders->table().rows[static_cast<size_t>(backupRow)].right, -1);
    const int32_t fileRow = leftRowNamed(*folders, L"x.txt");
    ASSERT_GE(fileRow, 0);
    EXPECT_EQ(folders->caretRow(), fileRow);
    const DiffRow& file = folders->table().rows[static_cast<size_t>(fileRow)];
    ASSERT_GE(file.left, 0);
    EXPECT_EQ(folders->item(0).baseItem()->entryAt(file.left)->size, uint64_t{6});
    EXPECT_EQ(file.loadFlags() & (RowFlags::Different | RowFlags::ContentPending), 0u);
    folders->invalidateSummary();
    const EntryCounts& counts = folders->summaryCounts();
    EXPECT_EQ(counts.identical, 2);
    EXPECT_EQ(counts.different, 0);
    EXPECT_EQ(counts.onlyLeft, 1);
    close(*window);
}

// A file in a folder whose name ends in a dot, beside a twin folder of the
// name without it: Enter on its row opens that very file, the header names
// it, and Ctrl+S writes it and its backup there; the twin's file is never
// read or written (Wine drops the dot that ends a folder's name from a plain
// path, which opened and saved the twin's file).
TEST_F(MainWindowPairsTest, AFileInAFolderEndingInADotIsOpenedAndSavedAsItself) {
    options_->backup = true;
    const fs::path leftFolder = folder_.path() / L"a";
    const fs::path rightFolder = folder_.path() / L"b";
    const std::wstring extended = L"\\\\?\\";
    for (const fs::path& root : {leftFolder, rightFolder}) {
        fs::create_directories(root / L"d");
        ASSERT_TRUE(CreateDirectoryW((extended + root.wstring() + L"\\d.").c_str(), nullptr));
        testing_support::write_file(root / L"d" / L"x.txt", "the twin\r\n");
    }
    const std::wstring listed = extended + leftFolder.wstring() + L"\\d.\\x.txt";
    testing_support::write_file(listed, kLeft);
    testing_support::write_file(extended + rightFolder.wstring() + L"\\d.\\x.txt", kRight);
    std::unique_ptr<MainWindow> window = openPair(leftFolder, rightFolder, SW_SHOWNORMAL);
    window->view()->queue().waitIdle();

    DispWindow& view = *window->view();
    view.refreshRows();
    int32_t shown = -1;
    for (int32_t i = 0; i < view.rowCache().entryCount(); ++i) {
        const std::optional<fs::path> entry = window->currentSelection().rowPath(1, view.rowCache().tableRow(i));
        if (entry && testing_support::file_index_of(*entry) == testing_support::file_index_of(listed))
            shown = i;
    }
    ASSERT_GE(shown, 0) << "the file's row names it";
    view.selectViewRow(shown, marked_side::Left | marked_side::Right);
    ASSERT_EQ(window->openRow(shown), MainWindow::RowOpening::Opened);
    ItemSelection& pair = window->currentSelection();
    EXPECT_EQ(bare(pair.item(0).baseItem()->rowText(0)), "line 1");
    EXPECT_NE(pair.item(0).displayName().find("\\d.\\x.txt"), std::string::npos) << pair.item(0).displayName();

    editFirstLine(*window, L);
    {
        ScriptedBoxes boxes({IDYES});
        SendMessageA(window->hwnd(), WM_COMMAND, IDM_SAVE_MODIFICATIONS, 0);
        EXPECT_EQ(boxes.unused(), 0u) << boxes.joined();
    }
    EXPECT_EQ(testing_support::read_file(listed), kLeftEdited);
    EXPECT_EQ(testing_support::read_file(listed + L".BAK"), kLeft);
    EXPECT_EQ(testing_support::read_file(leftFolder / L"d" / L"x.txt"), "the twin\r\n");
    EXPECT_FALSE(fs::exists(leftFolder / L"d" / L"x.txt.BAK"));
    close(*window);
}

// A file system with a coarse clock (FAT's two seconds) gives a file saved
// soon after it was written the old size and time again: the hash the cache
// holds of the old bytes must not vouch for the saved ones.
TEST_F(MainWindowPairsTest, ASavedFileIsNeverTakenForItsOldBytesByTheHashCache) {
    options_->backup = true;
    constexpr testing_support::LocalTime kWritten{2024, 5, 1, 9, 0, 0};
    const fs::path leftFolder = folder_.path() / L"a";
    const fs::path rightFolder = folder_.path() / L"b";
    testing_support::write_file_at(leftFolder / L"x.txt", "AAAA\r\n", kWritten);
    testing_support::write_file_at(rightFolder / L"x.txt", "BBBB\r\n", kWritten);
    HashCache cache((folder_.path() / L"hashcache.db").wstring());
    ASSERT_TRUE(cache.isOpen());
    auto window = std::make_unique<MainWindow>(GetModuleHandleW(nullptr), SW_SHOWNORMAL, *options_);
    window->setHashCache(&cache);
    window->openStartPaths(leftFolder.string(), rightFolder.string());
    ASSERT_EQ(window->compareCurrent(), 0);
    ItemSelection* folders = &window->currentSelection();
    const auto rowFlags = [&] {
        window->view()->queue().waitIdle();
        const int32_t row = leftRowNamed(*folders, L"x.txt");
        EXPECT_GE(row, 0);
        return row < 0 ? 0u : folders->table().rows[static_cast<size_t>(row)].loadFlags();
    };
    ASSERT_NE(rowFlags() & RowFlags::Different, 0u);

    ASSERT_EQ(openFileRow(*window, L"x.txt"), MainWindow::RowOpening::Opened);
    ASSERT_TRUE(window->currentSelection().replaceLines(false, 0, 1, "BBBB"));
    {
        ScriptedBoxes boxes({IDYES});
        SendMessageA(window->hwnd(), WM_COMMAND, IDM_SAVE_MODIFICATIONS, 0);
        EXPECT_EQ(boxes.unused(), 0u);
    }
    ASSERT_EQ(testing_support::read_file(leftFolder / L"x.txt"), "BBBB\r\n");
    ASSERT_EQ(testing_support::read_file(leftFolder / L"x.txt.BAK"), "AAAA\r\n");
    testing_support::set_folder_time(leftFolder / L"x.txt", kWritten);
    {
        ScriptedBoxes boxes({});
        SendMessageA(window->hwnd(), WM_COMMAND, IDM_BACK_TO_OVERVIEW, 0);
        EXPECT_TRUE(boxes.texts.empty()) << boxes.joined();
    }
    ASSERT_EQ(&window->currentSelection(), folders);
    EXPECT_EQ(rowFlags() & (RowFlags::Different | RowFlags::ContentPending), 0u);
    // The backup is the old file under another name: the old hash goes with it.
    const fs::path bak = leftFolder / L"x.txt.BAK";
    WIN32_FILE_ATTRIBUTE_DATA kept{};
    ASSERT_TRUE(GetFileAttributesExW(bak.c_str(), GetFileExInfoStandard, &kept));
    const ContentHash backupHash = cache.lookup(
        hash_cache_file_spelling(bak.wstring()), kept.nFileSizeLow,
        static_cast<uint64_t>(kept.ftLastWriteTime.dwHighDateTime) << 32 | kept.ftLastWriteTime.dwLowDateTime);
    EXPECT_TRUE(backupHash.valid);
    EXPECT_EQ(backupHash.value, xxh3::hash64("AAAA\r\n", 6));
    window->setHashCache(nullptr);
    close(*window);
}


// The status line's hash-cache counts are those of the pass behind the
// comparison shown: a folder pair read again (back from a saved pair, F5)
// counts its new pass alone; one sorted again, or left for a pair and come
// back to, keeps the counts of its pass.
TEST_F(MainWindowPairsTest, TheStatusCountsTheHashCacheLookupsOfThePassShown) {
    enum class Step { BackFromASave, RefreshAfterAPairWasOpened, BackWithoutASave, SortAgain };
    struct Case {
        const char* name;
        Step step;
        bool newPass;  // the folder pair is read and hashed again
    };
    const Case cases[] = {
        {"back from a saved file pair", Step::BackFromASave, true},
        {"refresh of a folder pair a file pair was opened from", Step::RefreshAfterAPairWasOpened, true},
        {"back from a file pair left unsaved", Step::BackWithoutASave, false},
        {"sorted by another column", Step::SortAgain, false},
    };
    options_->backup = false;
    // The sub-folder's row is opened as a pair of its own.
    options_->compare.dirFlags &= ~dir_flags::NoSubfolderRows;
    constexpr testing_support::LocalTime kWritten{2024, 5, 1, 9, 0, 0};
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Pairs of equal size and time: only their contents decide them.
        const fs::path root = folder_.path() / ("counts" + std::to_string(++round));
        const fs::path leftFolder = root / L"a" / L"sub";
        const fs::path rightFolder = root / L"b" / L"sub";
        for (const char* name : {"x.txt", "y.txt", "z.txt"}) {
            testing_support::write_file_at(leftFolder / name, std::string(name) + " AAAA\r\n", kWritten);
            testing_support::write_file_at(rightFolder / name, std::string(name) + (name[0] == 'x' ? " BBBB\r\n" : " AAAA\r\n"),
                                           kWritten);
        }
        HashCache cache((root / L"hashcache.db").wstring());
        ASSERT_TRUE(cache.isOpen());
        auto window = std::make_unique<MainWindow>(GetModuleHandleW(nullptr), SW_SHOWNORMAL, *options_);
        window->setHashCache(&cache);
        // The status as the hashing tick leaves it once the pass has ended.
        const auto cacheCounts = [&] {
            window->view()->queue().waitIdle();
            window->view()->refreshStatus();
            const std::string& status = window->view()->statusText();
            const size_t end = status.find(" from hash cache");
            if (end == std::string::npos)
                return "no cache counts in: " + status;
            size_t begin = status.rfind(' ', status.rfind(" of ", end) - 1);
            return status.substr(begin + 1, end - begin - 1);
        };
        const auto counted = [](uint64_t hits, uint64_t misses) {
            return std::to_string(hits) + " of " + std::to_string(hits + misses);
        };

        // The folder pair hashed first is opened from another one when it
        // is to be refreshed (the first pair is read anew by a refresh).
        const bool nested = c.step == Step::RefreshAfterAPairWasOpened;
        window->openStartPaths(str::path_to_utf8(nested ? root / L"a" : leftFolder),
                               str::path_to_utf8(nested ? root / L"b" : rightFolder));
        uint64_t hits = cache.hits();
        uint64_t misses = cache.misses();
        ASSERT_EQ(window->compareCurrent(), 0);
        if (nested) {
            cacheCounts();
            hits = cache.hits();
            misses = cache.misses();
            ASSERT_EQ(openFileRow(*window, L"sub"), MainWindow::RowOpening::Opened);
        }
        ItemSelection* folders = &window->currentSelection();
        const std::string first = cacheCounts();
        ASSERT_EQ(first, counted(cache.hits() - hits, cache.misses() - misses));
        ASSERT_GT(cache.hits() + cache.misses(), hits + misses) << "nothing was looked up";

        if (c.step == Step::SortAgain) {
            window->sortByHeader(false, 3);
        } else {
            ASSERT_EQ(openFileRow(*window, L"x.txt"), MainWindow::RowOpening::Opened);
            if (c.step == Step::BackFromASave) {
                ASSERT_TRUE(window->currentSelection().replaceLines(false, 0, 1, "x.txt BBBB"));
                ScriptedBoxes boxes({IDYES});
                SendMessageA(window->hwnd(), WM_COMMAND, IDM_SAVE_MODIFICATIONS, 0);
                EXPECT_EQ(boxes.unused(), 0u);
            }
            hits = cache.hits();
            misses = cache.misses();
            ScriptedBoxes boxes({});
            SendMessageA(window->hwnd(), WM_COMMAND, IDM_BACK_TO_OVERVIEW, 0);
            EXPECT_TRUE(boxes.texts.empty()) << boxes.joined();
            ASSERT_EQ(&window->currentSelection(), folders);
            if (c.step == Step::RefreshAfterAPairWasOpened) {
                EXPECT_EQ(cacheCounts(), first) << "back from the pair, before the refresh";
                hits = cache.hits();
                misses = cache.misses();
                SendMessageA(window->hwnd(), WM_COMMAND, IDM_REFRESH, 0);
                ASSERT_EQ(&window->currentSelection(), folders);
            }
        }
        const std::string after = cacheCounts();
        if (c.newPass) {
            EXPECT_EQ(after, counted(cache.hits() - hits, cache.misses() - misses)) << window->view()->statusText();
            EXPECT_GT(cache.hits(), hits) << "the new pass found the hashes of the first";
        } else {
            EXPECT_EQ(after, first) << window->view()->statusText();
        }
        window->setHashCache(nullptr);
        close(*window);
    }
}

}  // namespace
