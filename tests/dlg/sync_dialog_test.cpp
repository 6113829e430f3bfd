// The synchronise dialog over real compared temp trees, driven from a timer
// in its own loop (and in the progress dialog's pumping), its boxes answered
// by a script.
#include "dlg/sync_dialog.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/command_ids.h"
#include "bgd/bgd_queue.h"
#include "bgd/hash_cache.h"
#include "compare/item_selection.h"
#include "dlg/modal_script.h"
#include "dlg/status_dialog.h"
#include "gui/disp_window.h"
#include "gui/message_box.h"
#include "item/directory_object.h"
#include "app/main_window/main_window.h"
#include "app/main_window/main_window_fixture.h"
#include "support/folder_tree.h"
#include "support/temp_folder.h"
#include "util/kernel_handle.h"
#include "util/str.h"

namespace {

namespace fs = std::filesystem;
using dialog_testing::click;
using dialog_testing::ModalScript;
using dialog_testing::ScriptStep;
using dialog_testing::text_of;
using S = SyncDialog;

// Runs SyncDialog against folders on disk and checks the plan it shows, the boxes it raises and
// the files it leaves behind. A test writes its files and options first, then compare() builds the
// window and the comparison that the plan comes from. The dialog is opened either directly through
// run(), which also gives its result and final plan, or by sending IDM_SYNCHRONIZE to the window,
// which covers the window's own part as well. Both calls block until the dialog closes, so the
// script of steps has to exist before them. Message boxes are answered from a queue and recorded
// for the checks.
const auto shown_sync = dialog_testing::shown_dialog<DialogClass<SyncDialog>>();
const auto shown_status = dialog_testing::shown_dialog<DialogClass<StatusDialog>>();
// One fixed write time for files that must agree in it. With equal sizes as well, such files
// differ only in their bytes, which is the case that a check of size and time alone cannot see.
constexpr testing_support::LocalTime kMorning{2024, 5, 1, 9, 0, 0};

struct Box {
    std::string text;
    UINT type = 0;
};

// The state is shared between the test body, the script's steps and the box answerer. boxes_ grows
// in the order the boxes come up and answers_ is used from the front; neither is cleared during a
// test, so boxes_[1] is the second box since the test began.
class SyncDialogTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        left_ = folder_.path() / L"left";
        right_ = folder_.path() / L"right";
        fs::create_directories(left_);
        fs::create_directories(right_);
        // Stands in for the real message boxes, which would otherwise wait for a user. It captures
        // this, so it may stay installed only while the fixture lives; the answerer it replaces is
        // kept for TearDown.
        previous_ = win::set_message_box_answerer([this](HWND, std::string_view text, std::string_view caption,
                                                         UINT type) {
            EXPECT_EQ(caption, "Synchronize Folders");
            boxes_.push_back({std::string(text), type});
            // A box without a queued answer gets IDOK. A test therefore has to queue only as far
            // as its last answer that is something else; a box that merely reports needs none.
            if (answers_.empty())
                return IDOK;
            const int answer = answers_.front();
            answers_.pop_front();
            return answer;
        });
    }
    void TearDown() override { win::set_message_box_answerer(previous_); }

    // Reads left_, right_ and the options as they are now, so a test changes them before this
    // call. It can be called again in one test: the new window then takes the place of the old one
    // in window_.
    void compare() {
        window_ = std::make_unique<MainWindow>(GetModuleHandleW(nullptr), SW_HIDE, *options_);
        window_->openStartPaths(str::path_to_utf8(left_), str::path_to_utf8(right_));
        ASSERT_EQ(window_->compareCurrent(), 0);
    }

    // Opens the dialog over the compared pair and runs the steps in it; the
    // dialog's result.
    INT_PTR run(std::vector<ScriptStep> steps) {
        // The plan is made from the listing the window's comparison left in the current selection,
        // not from a fresh scan. That is why run() needs compare() first, and why files changed in
        // between still stand in the plan as they were.
        auto* listing = dynamic_cast<DirectoryObject*>(window_->currentSelection().item(0).baseItem());
        EXPECT_NE(listing, nullptr);
        S dialog(window_->statusOwner(), options_->compare, listing->combined().entries, left_.wstring(),
                 right_.wstring());
        // Has to be built before openModal, which returns only after the dialog has closed; the
        // steps run while that call is still on the stack. finished() then tells whether every
        // step had its turn.
        ModalScript script(std::move(steps));
        const INT_PTR result = dialog.openModal(window_->hwnd());
        EXPECT_TRUE(script.finished());
        // The dialog is local to this call, so its plan is kept here for the test. It is the plan
        // as it stood at closing, for instance after a change of direction.
        plan_ = dialog.plan();
        return result;
    }

    static std::vector<std::string> list_lines(HWND dialog) {
        HWND list = GetDlgItem(dialog, S::kPlanListId);
        std::vector<std::string> lines;
        const auto count = SendMessageW(list, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            // LB_GETTEXTLEN counts without the terminating null, but LB_GETTEXT writes one. It
            // lands on the string's own terminator just past its last character, so the buffer
            // needs no extra room and the line no trimming.
            std::wstring line(static_cast<size_t>(SendMessageW(list, LB_GETTEXTLEN, i, 0)), L'\0');
            SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line.data()));
            lines.push_back(str::to_utf8(line));
        }
        return lines;
    }
    static bool execute_enabled(HWND dialog) { return IsWindowEnabled(GetDlgItem(dialog, S::kExecuteId)) != 0; }

    fs::path left_;
    fs::path right_;
    std::unique_ptr<MainWindow> window_;
    std::vector<Box> boxes_;
    std::deque<int> answers_;
    // Filled by run() alone; it stays empty in a test that opens the dialog through the window's
    // command.
    std::vector<SyncAction> plan_;
    win::MessageBoxAnswerer previous_;
};

// Each file holds one byte, so 10005 copies make 10005 bytes, and 10005 / 1024 gives the 9.8 KB of
// the summary. The list shows 10000 actions and one closing line for the other 5, hence 10001
// lines, while the summary still counts the whole plan.
TEST_F(SyncDialogTest, APlanOfMoreThanTenThousandActionsIsCappedInThePreview) {
    for (int i = 0; i < 10005; ++i)
        testing_support::write_file(left_ / (L"f" + std::to_wstring(i) + L".txt"), "x");
    compare();
    std::vector<std::string> lines;
    std::string summary;
    EXPECT_EQ(run({{shown_sync,
                    [&](HWND dialog) {
                        lines = list_lines(dialog);
                        summary = text_of(dialog, S::kSummaryId);
                        click(dialog, IDCANCEL);
                    }}}),
              0);
    ASSERT_EQ(lines.size(), 10001u);
    EXPECT_EQ(lines.back(), "... and 5 more actions (preview capped at 10000)");
    EXPECT_EQ(summary,
              "To do: 0 folders, 10005 copies (9.8 KB), 0 renames, 0 deletions, 0 skipped.\n"
              "Note: the Single files / Subdirectories view filters do not limit the sync - the plan covers the full "
              "tree.");
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(SyncDialogTest, AShallowComparisonBlocksExecute) {
    testing_support::write_file(left_ / L"a.txt", "a");
    // Two ways to miss a full scan, each enough by itself: recursion on but the level one short of
    // the 64 that the message asks for, and recursion off although the level is above it. The mask
    // is computed as int, so the result is cast back to the flags' 16-bit type.
    for (const int16_t flags : {static_cast<int16_t>(dir_flags::Defaults),
                                static_cast<int16_t>(dir_flags::Defaults & ~dir_flags::Recursive)}) {
        options_->compare.dirFlags = flags;
        options_->compare.subDirLevel = (flags & dir_flags::Recursive) != 0 ? 63 : 99;
        compare();
        std::string summary;
        // Starts as the opposite of what is expected, so the check below cannot pass on a step
        // that never ran. The other tests set their flags up in the same way.
        bool enabled = true;
        run({{shown_sync, [&](HWND dialog) {
                  summary = text_of(dialog, S::kSummaryId);
                  enabled = execute_enabled(dialog);
                  // The click goes to a greyed button on purpose. The missing a.txt on the right
                  // and the empty boxes_ show that it started nothing; IDCANCEL then closes the
                  // dialog.
                  click(dialog, S::kExecuteId);
                  click(dialog, IDCANCEL);
              }}});
        EXPECT_EQ(summary,
                  "Execute is disabled: the comparison did not scan all subfolder levels. Enable Look in Subfolders "
                  "(max level 64) in Options > Directory Comparison and refresh.");
        EXPECT_FALSE(enabled);
        EXPECT_FALSE(fs::exists(right_ / L"a.txt"));
        EXPECT_TRUE(boxes_.empty());
    }
}

TEST_F(SyncDialogTest, OverlappingRootsGreyExecute) {
    testing_support::write_file(left_ / L"a.txt", "a");
    // Puts the target inside the source. A mirror from left to right would have to delete
    // precious.txt, which only the right side has at that place, while inner is itself part of the
    // tree being copied. The checks at the end look for both effects.
    right_ = left_ / L"inner";
    fs::create_directories(right_);
    testing_support::write_file(right_ / L"precious.txt", "precious");
    compare();
    std::string summary;
    bool enabled = true;
    run({{shown_sync, [&](HWND dialog) {
              summary = text_of(dialog, S::kSummaryId);
              enabled = execute_enabled(dialog);
              click(dialog, S::kExecuteId);
              click(dialog, IDCANCEL);
          }}});
    EXPECT_EQ(summary,
              "Execute is disabled: the two folders are one folder, or one lies inside the other (perhaps under "
              "another name: a drive letter, share or link). Synchronizing would change the source while copying "
              "it.");
    EXPECT_FALSE(enabled);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(testing_support::read_file(left_ / L"inner" / L"precious.txt"), "precious");
    EXPECT_FALSE(fs::exists(left_ / L"inner" / L"a.txt"));
}

// "R " and "R" are two folders, though Wine's final path names both "R":
// Execute is not greyed, and the mirror fills the one and leaves the other.
TEST_F(SyncDialogTest, TwoFoldersWhoseNamesDifferInASpaceAtTheirEndAreSynchronized) {
    left_ = L"\\\\?\\" + (folder_.path() / L"R ").wstring();
    right_ = folder_.path() / L"R";
    fs::create_directories(left_);
    fs::create_directories(right_);
    testing_support::write_file(left_ / L"a.txt", "spaced");
    testing_support::write_file(right_ / L"b.txt", "plain");
    compare();
    std::string summary;
    bool enabled = false;
    // The first answer confirms the permanent deletion of b.txt, the second closes the box with
    // the run's result. No IDCANCEL step follows Execute, because a run that succeeds closes the
    // dialog itself.
    answers_ = {IDOK, IDOK};
    run({{shown_sync, [&](HWND dialog) {
              summary = text_of(dialog, S::kSummaryId);
              enabled = execute_enabled(dialog);
              click(dialog, S::kPermanentId);
              click(dialog, S::kExecuteId);
          }}});
    EXPECT_TRUE(enabled) << summary;
    // rfind with position 0 can match only at the very start, so this asks whether the summary
    // begins with the text. The result tests further down use the same form where the rest of a
    // message may vary.
    EXPECT_EQ(summary.rfind("To do: ", 0), 0u) << summary;
    EXPECT_EQ(testing_support::read_file(right_ / L"a.txt"), "spaced");
    EXPECT_FALSE(fs::exists(right_ / L"b.txt"));
    EXPECT_EQ(testing_support::read_file(left_ / L"a.txt"), "spaced");
    EXPECT_FALSE(fs::exists(left_ / L"b.txt"));
    // Removed by the name that keeps its space.
    fs::remove_all(left_);
}

// A single file on the right makes the direction visible: from left to right it is an extra to
// delete, from right to left it is a new file of 1 byte to copy. The same entry thus moves from
// the deletions to the copies in the summary.
TEST_F(SyncDialogTest, RightToLeftSwapsTheRootsAndTheSource) {
    testing_support::write_file(right_ / L"only right.txt", "r");
    // With both view filters off, the summary comes without the note about filters that the test
    // of the capped preview expects after its first line.
    options_->compare.dirFlags &= ~(dir_flags::NoSubfolderRows | dir_flags::NoSingles);
    compare();
    std::string from, to, fromAfter, toAfter, summary, summaryAfter;
    std::vector<std::string> before, after;
    run({{shown_sync, [&](HWND dialog) {
              from = text_of(dialog, S::kFromId);
              to = text_of(dialog, S::kToId);
              before = list_lines(dialog);
              summary = text_of(dialog, S::kSummaryId);
              click(dialog, S::kRightToLeftId);
              fromAfter = text_of(dialog, S::kFromId);
              toAfter = text_of(dialog, S::kToId);
              after = list_lines(dialog);
              summaryAfter = text_of(dialog, S::kSummaryId);
              click(dialog, IDCANCEL);
          }}});
    EXPECT_EQ(from, str::path_to_utf8(left_));
    EXPECT_EQ(to, str::path_to_utf8(right_));
    EXPECT_EQ(fromAfter, str::path_to_utf8(right_));
    EXPECT_EQ(toAfter, str::path_to_utf8(left_));
    ASSERT_EQ(before.size(), 1u);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_NE(before[0].find("only right.txt"), std::string::npos);
    EXPECT_NE(before[0], after[0]);
    EXPECT_EQ(summary, "To do: 0 folders, 0 copies (0 B), 0 renames, 1 deletions, 0 skipped.");
    EXPECT_EQ(summaryAfter, "To do: 0 folders, 1 copies (1 B), 0 renames, 0 deletions, 0 skipped.");
    // run() takes the plan after the dialog has closed, so this is the one made for the swapped
    // direction: a copy, where the plan shown first had a deletion.
    ASSERT_EQ(plan_.size(), 1u);
    EXPECT_EQ(plan_[0].kind, SyncActionKind::CopyNew);
}

TEST_F(SyncDialogTest, PermanentDeletionsAskAndCancelTouchesNothing) {
    // Sizes apart from the new file's: a right-only file of its size and time
    // would be taken for its rename, whose plan waits for the background
    // hashing and so would depend on how fast that ran.
    testing_support::write_file(left_ / L"new.txt", "n");
    testing_support::write_file(right_ / L"old1.txt", "old");
    testing_support::write_file(right_ / L"old2.txt", "older");
    compare();
    // Cancels the question about the deletions, not the dialog. The question comes before any
    // action, so new.txt is not copied either, and the dialog must stay open until the step's own
    // IDCANCEL ends it with 0.
    answers_ = {IDCANCEL};
    bool stillOpen = false;
    EXPECT_EQ(run({{shown_sync,
                    [&](HWND dialog) {
                        click(dialog, S::kPermanentId);
                        click(dialog, S::kExecuteId);
                        stillOpen = IsWindowVisible(dialog) != 0;
                        click(dialog, IDCANCEL);
                    }}}),
              0);
    EXPECT_TRUE(stillOpen);
    // Only the question was shown. A second box would be a result, and so a sign that the run had
    // started after all.
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, "2 item(s) will be deleted permanently (no recycle bin).\n\nContinue?");
    EXPECT_EQ(boxes_[0].type, static_cast<UINT>(MB_ICONWARNING | MB_OKCANCEL));
    EXPECT_TRUE(fs::exists(right_ / L"old1.txt"));
    EXPECT_TRUE(fs::exists(right_ / L"old2.txt"));
    EXPECT_FALSE(fs::exists(right_ / L"new.txt"));
}

TEST_F(SyncDialogTest, AMirrorRunMakesTheTargetEqualAndComparesThePairAgain) {
    fs::create_directories(left_ / L"sub");
    testing_support::write_file(left_ / L"sub" / L"deep.txt", "deep");
    testing_support::write_file(left_ / L"changed.txt", "new text");
    testing_support::write_file(right_ / L"changed.txt", "old");
    testing_support::write_file(right_ / L"extra.txt", "extra");
    compare();
    answers_ = {IDOK, IDOK};
    ModalScript script({{shown_sync, [](HWND dialog) {
                             click(dialog, S::kPermanentId);
                             click(dialog, S::kExecuteId);
                         }}});
    // Goes through the window's command instead of run(), since it is the window that compares the
    // pair again after the dialog. SendMessageA returns only when all of that is done, so the
    // files and counts can be checked straight away.
    SendMessageA(window_->hwnd(), WM_COMMAND, IDM_SYNCHRONIZE, 0);
    EXPECT_TRUE(script.finished());
    ASSERT_EQ(boxes_.size(), 2u);
    // The 12 bytes are the 4 of deep.txt and the 8 of the new changed.txt. The folder is sub, and
    // the deleted file is extra.txt.
    EXPECT_EQ(boxes_[1].text, "1 folders created, 2 files copied (12 B), 0 renamed, 1 deleted, 0 skipped.");
    EXPECT_EQ(boxes_[1].type, static_cast<UINT>(MB_ICONINFORMATION));
    EXPECT_EQ(testing_support::read_file(right_ / L"sub" / L"deep.txt"), "deep");
    EXPECT_EQ(testing_support::read_file(right_ / L"changed.txt"), "new text");
    EXPECT_FALSE(fs::exists(right_ / L"extra.txt"));
    // Compared again: nothing differs any more.
    const EntryCounts counts = window_->currentSelection().summaryCounts();
    EXPECT_EQ(counts.different + counts.onlyLeft + counts.onlyRight, 0u);
    EXPECT_TRUE(IsWindowEnabled(window_->hwnd()));
}

// The copy keeps its source's size and time, which the file it replaced had
// too: neither the comparison that follows the run nor Refresh may take the
// replaced file's hash, which the window's cache holds, for the copy's.
TEST_F(SyncDialogTest, NoComparisonAfterARunTakesTheReplacedFilesHash) {
    HashCache cache((folder_.path() / L"hashcache.db").wstring());
    ASSERT_TRUE(cache.isOpen());
    // Same length and same time on both sides, so only the contents tell the files apart. After
    // the copy the right file has the size and time it had before, and a hash looked up by those
    // would still be the one of BBBB.
    testing_support::write_file_at(left_ / L"f.txt", "AAAA", kMorning);
    testing_support::write_file_at(right_ / L"f.txt", "BBBB", kMorning);
    // Does the work of compare() by hand, because the cache has to be attached before the first
    // comparison for the hash of the old right file to get into it.
    window_ = std::make_unique<MainWindow>(GetModuleHandleW(nullptr), SW_HIDE, *options_);
    window_->setHashCache(&cache);
    window_->openStartPaths(str::path_to_utf8(left_), str::path_to_utf8(right_));
    ASSERT_EQ(window_->compareCurrent(), 0);
    // Counts what is not known to be equal. The background queue must be idle first, and the kept
    // summary must be dropped, or the counts could date from before the hashes arrived. Pending
    // entries are added so that an unfinished comparison cannot pass for an equal pair.
    const auto differences = [this] {
        window_->view()->queue().waitIdle();
        ItemSelection& pair = window_->currentSelection();
        pair.invalidateSummary();
        const EntryCounts& counts = pair.summaryCounts();
        return counts.different + counts.onlyLeft + counts.onlyRight + counts.pending;
    };
    ASSERT_EQ(differences(), 1);

    ModalScript script({{shown_sync, [](HWND dialog) { click(dialog, S::kExecuteId); }}});
    SendMessageA(window_->hwnd(), WM_COMMAND, IDM_SYNCHRONIZE, 0);
    EXPECT_TRUE(script.finished());
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, "0 folders created, 1 files copied (4 B), 0 renamed, 0 deleted, 0 skipped.");
    EXPECT_EQ(testing_support::read_file(right_ / L"f.txt"), "AAAA");
    EXPECT_EQ(differences(), 0) << "compared again after the run";
    SendMessageA(window_->hwnd(), WM_COMMAND, IDM_REFRESH, 0);
    EXPECT_EQ(differences(), 0) << "after Refresh";
    // The cache is local to the test but window_ belongs to the fixture and would outlive it. The
    // window is therefore detached from the cache and destroyed while the cache still exists.
    window_->setHashCache(nullptr);
    window_.reset();
}

// A pair found by rename detection is renamed only when both files'
// contents are equal. The window reads the pairs a mirror would rename
// before it shows the plan, also where its own comparison read no contents
// (here the size is ignored, so both pairs look equal).
TEST_F(SyncDialogTest, RenamedFilesAreRenamedOnlyWhenTheirContentsAreEqual) {
    options_->compare.dirFlags |= dir_flags::IgnoreSize;
    for (const fs::path& root : {left_, right_}) {
        fs::create_directories(root / L"cfg");
        fs::create_directories(root / L"pics");
    }
    // The two config files are both 23 bytes long and differ in one word, so neither size nor a
    // similar name may make them a rename. The two photos have equal bytes and should become one.
    testing_support::write_file(left_ / L"cfg" / L"config.prod.json", R"({"db":"prod-server-01"})");
    testing_support::write_file(right_ / L"cfg" / L"config.test.json", R"({"db":"test-server-01"})");
    testing_support::write_file(left_ / L"pics" / L"photo_01_edited.jpg", "JFIF same");
    testing_support::write_file(right_ / L"pics" / L"photo_01.jpg", "JFIF same");
    compare();
    // Serves the question about deleting config.test.json; the result box that follows gets the
    // default IDOK.
    answers_ = {IDOK};
    std::vector<std::string> lines;
    ModalScript script({{shown_sync, [&](HWND dialog) {
                             lines = list_lines(dialog);
                             click(dialog, S::kPermanentId);
                             click(dialog, S::kExecuteId);
                         }}});
    SendMessageA(window_->hwnd(), WM_COMMAND, IDM_SYNCHRONIZE, 0);
    EXPECT_TRUE(script.finished());
    // Sorted so that the check does not depend on the order in which the plan lists its actions.
    std::sort(lines.begin(), lines.end());
    // The config pair is split into a copy and a deletion because its contents differ. The photo
    // pair becomes one rename on the right side, from the target's old name to the source's name,
    // and copies nothing.
    EXPECT_EQ(lines, (std::vector<std::string>{"copynew \"cfg\\config.prod.json\" (23 bytes)",
                                               "delete  \"cfg\\config.test.json\"",
                                               "rename  \"pics\\photo_01.jpg\" -> \"pics\\photo_01_edited.jpg\""}));
    EXPECT_EQ(testing_support::read_file(right_ / L"cfg" / L"config.prod.json"), R"({"db":"prod-server-01"})");
    EXPECT_FALSE(fs::exists(right_ / L"cfg" / L"config.test.json"));
    EXPECT_EQ(testing_support::read_file(right_ / L"pics" / L"photo_01_edited.jpg"), "JFIF same");
    EXPECT_FALSE(fs::exists(right_ / L"pics" / L"photo_01.jpg"));
}

// L/new.txt and R/old.txt hold the same bytes under the same time: the
// window pairs them as a renamed file, and the mirror plans their rename
// beside a copy over R/c.txt and the deletion of R/extra.txt. While the
// dialog is open another program edits all three, R/old.txt under its size
// and time. Execute renames, replaces and deletes nothing, and says why.
TEST_F(SyncDialogTest, NothingEditedBehindTheOpenDialogIsRenamedReplacedOrDeleted) {
    testing_support::write_file_at(left_ / L"new.txt", "the same bytes", kMorning);
    testing_support::write_file_at(right_ / L"old.txt", "the same bytes", kMorning);
    testing_support::write_file(left_ / L"c.txt", "new text");
    testing_support::write_file_at(right_ / L"c.txt", "old", kMorning);
    testing_support::write_file(right_ / L"extra.txt", "extra");
    compare();
    std::vector<std::string> lines;
    ModalScript script({{shown_sync, [&](HWND dialog) {
                             lines = list_lines(dialog);
                             // The edits come after the plan has been read and before Execute.
                             // This one keeps the 14 bytes and the time, so only the contents give
                             // it away; c.txt goes from 3 to 6 bytes and extra.txt from 5 to 12.
                             testing_support::write_file_at(right_ / L"old.txt", "THE SAME BYTES", kMorning);
                             testing_support::write_file(right_ / L"c.txt", "edited");
                             testing_support::write_file(right_ / L"extra.txt", "edited extra");
                             click(dialog, S::kExecuteId);
                             // With nothing done and three errors the dialog stays open, so the
                             // step has to close it; otherwise the SendMessageA below would not
                             // return.
                             click(dialog, IDCANCEL);
                         }}});
    SendMessageA(window_->hwnd(), WM_COMMAND, IDM_SYNCHRONIZE, 0);
    EXPECT_TRUE(script.finished());
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"copy    \"c.txt\" (8 bytes)", "delete  \"extra.txt\"",
                                               "rename  \"old.txt\" -> \"new.txt\""}));
    // One box only: permanent deletion was not chosen, so there is no question beforehand, and the
    // box is the result. Its first error names old.txt, which means the rename is tried before the
    // copy and the deletion.
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, "0 folders created, 0 files copied (0 B), 0 renamed, 0 deleted, 0 skipped.\n\n3 error(s), "
                              "first: \"" + str::path_to_utf8(right_ / L"old.txt") +
                                  "\": changed since the comparison - left unchanged");
    EXPECT_EQ(boxes_[0].type, static_cast<UINT>(MB_ICONWARNING));
    EXPECT_FALSE(fs::exists(right_ / L"new.txt"));
    EXPECT_EQ(testing_support::read_file(right_ / L"old.txt"), "THE SAME BYTES");
    EXPECT_EQ(testing_support::read_file(right_ / L"c.txt"), "edited");
    EXPECT_EQ(testing_support::read_file(right_ / L"extra.txt"), "edited extra");
}

// While the dialog is open another program deletes R/extra.txt and
// R/c.txt and makes them again with other bytes under their old sizes and
// write times (a Linux file system gives them the inodes just freed, so
// their file indexes are the old ones), and rewrites R/d.txt in place with
// its time set back. Execute neither deletes nor overwrites any of them.
TEST_F(SyncDialogTest, NoFileMadeAgainOrRewrittenUnderItsSizeAndTimeIsDeletedOrOverwritten) {
    testing_support::write_file(left_ / L"c.txt", "new text");
    testing_support::write_file(left_ / L"d.txt", "new text");
    testing_support::write_file_at(right_ / L"c.txt", "old c", kMorning);
    testing_support::write_file_at(right_ / L"d.txt", "old d", kMorning);
    testing_support::write_file_at(right_ / L"extra.txt", "extra", kMorning);
    compare();
    std::vector<std::string> lines;
    ModalScript script({{shown_sync, [&](HWND dialog) {
                             lines = list_lines(dialog);
                             // The replacements have the 5 bytes of the originals and get the same
                             // write time. Each file is deleted first, so what stands there
                             // afterwards is a new file under the old name.
                             const std::pair<const wchar_t*, const char*> remade[] = {{L"extra.txt", "EXTRA"},
                                                                                      {L"c.txt", "OLD C"}};
                             for (const auto& [name, bytes] : remade) {
                                 ASSERT_TRUE(DeleteFileW((right_ / name).c_str()));
                                 testing_support::write_file_at(right_ / name, bytes, kMorning);
                             }
                             // Opens the existing file, so d.txt keeps its identity, unlike the
                             // two made again above. The handle lives until the step ends and is
                             // thus still open during Execute; its share flags admit other
                             // readers, writers and deleters meanwhile.
                             const FileHandle d(CreateFileW((right_ / L"d.txt").c_str(), GENERIC_WRITE,
                                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                            nullptr, OPEN_EXISTING, 0, nullptr));
                             ASSERT_TRUE(d);
                             FILETIME time{};
                             // Read before the write, which would move it, and set again
                             // afterwards. The 5 bytes written cover the old 5 exactly, so the
                             // size stays too without truncating the file.
                             ASSERT_TRUE(GetFileTime(d.get(), nullptr, nullptr, &time));
                             DWORD written = 0;
                             ASSERT_TRUE(WriteFile(d.get(), "OLD D", 5, &written, nullptr));
                             ASSERT_TRUE(SetFileTime(d.get(), nullptr, nullptr, &time));
                             click(dialog, S::kExecuteId);
                             click(dialog, IDCANCEL);
                         }}});
    SendMessageA(window_->hwnd(), WM_COMMAND, IDM_SYNCHRONIZE, 0);
    EXPECT_TRUE(script.finished());
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"copy    \"c.txt\" (8 bytes)", "copy    \"d.txt\" (8 bytes)",
                                               "delete  \"extra.txt\""}));
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text.rfind("0 folders created, 0 files copied (0 B), 0 renamed, 0 deleted, 0 skipped.\n\n3 "
                                   "error(s), first: \"",
                                   0),
              0u)
        << boxes_[0].text;
    // The message is looked for without a file name, so the test does not fix which of the three
    // files fails first.
    EXPECT_NE(boxes_[0].text.find("\": changed since the comparison - left unchanged"), std::string::npos)
        << boxes_[0].text;
    EXPECT_EQ(testing_support::read_file(right_ / L"extra.txt"), "EXTRA");
    EXPECT_EQ(testing_support::read_file(right_ / L"c.txt"), "OLD C");
    EXPECT_EQ(testing_support::read_file(right_ / L"d.txt"), "OLD D");
}

// While the dialog is open another program deletes one of the two files
// the mirror deletes: the box counts the one the run deleted, and says the
// other was already gone, as the /sync log does.
TEST_F(SyncDialogTest, AFileDeletedBeforeTheRunCameToItIsAlreadyGoneNotDeleted) {
    testing_support::write_file(right_ / L"extra1.txt", "one");
    testing_support::write_file(right_ / L"extra2.txt", "two!");
    compare();
    ModalScript script({{shown_sync, [&](HWND dialog) {
                             // The plan already holds both deletions at this point, so the run
                             // still comes to extra1.txt and finds nothing there. That is counted
                             // apart from the deletions and is not reported as an error.
                             ASSERT_TRUE(DeleteFileW((right_ / L"extra1.txt").c_str()));
                             click(dialog, S::kPermanentId);
                             click(dialog, S::kExecuteId);
                         }}});
    answers_ = {IDOK, IDOK};
    SendMessageA(window_->hwnd(), WM_COMMAND, IDM_SYNCHRONIZE, 0);
    EXPECT_TRUE(script.finished());
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(boxes_[1].text,
              "0 folders created, 0 files copied (0 B), 0 renamed, 1 deleted, 1 already gone, 0 skipped.");
    EXPECT_FALSE(fs::exists(right_ / L"extra2.txt"));
}

TEST_F(SyncDialogTest, CancelDuringTheRunSaysSoAndEndsTheDialog) {
    // Many files, so that the run is still going when the script's second step finds the progress
    // dialog and cancels it.
    for (int i = 0; i < 2000; ++i)
        testing_support::write_file(left_ / (L"c" + std::to_wstring(i) + L".txt"), std::string(64, 'c'));
    compare();
    // The second step acts on the progress dialog, and no step closes the sync dialog. The result
    // 1 therefore shows that it ended by itself after the canceled run, where closing it with
    // IDCANCEL gives 0.
    EXPECT_EQ(run({{shown_sync, [](HWND dialog) { click(dialog, S::kExecuteId); }},
                   {shown_status, [](HWND status) { click(status, IDCANCEL); }}}),
              1);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text.rfind("Canceled - the remaining actions were not run.\n\n", 0), 0u) << boxes_[0].text;
    // Counts what did arrive on the right. How many files were copied before the cancel depends on
    // timing, so only the upper bound is checked: fewer than all 2000.
    size_t copied = 0;
    for (const auto& entry : fs::directory_iterator(right_))
        copied += entry.is_regular_file() ? 1 : 0;
    EXPECT_LT(copied, 2000u);
}

TEST_F(SyncDialogTest, ARunWhoseEveryActionFailsWarnsAndKeepsTheDialog) {
    testing_support::write_file(left_ / L"a.txt", "a");
    testing_support::write_file(left_ / L"b.txt", "b");
    compare();
    bool stillOpen = false;
    bool mainEnabled = true;
    std::vector<std::string> after;
    EXPECT_EQ(run({{shown_sync,
                    [&](HWND dialog) {
                        // The sources go after the plan was made.
                        fs::remove(left_ / L"a.txt");
                        fs::remove(left_ / L"b.txt");
                        click(dialog, S::kExecuteId);
                        // Visible and enabled: the progress dialog had the sync dialog to give
                        // back as well, and a dialog left disabled could not be closed by a user.
                        stillOpen = IsWindowVisible(dialog) != 0 && IsWindowEnabled(dialog) != 0;
                        // The run's progress dialog is gone; the main window
                        // stays disabled under the open dialog.
                        mainEnabled = IsWindowEnabled(window_->hwnd()) != 0;
                        after = list_lines(dialog);
                        click(dialog, IDCANCEL);
                    }}}),
              0);
    EXPECT_TRUE(stillOpen);
    EXPECT_FALSE(mainEnabled);
    // Only now that the sync dialog itself has closed is the main window enabled again; during the
    // step it had to be disabled, though the progress dialog was already gone.
    EXPECT_TRUE(IsWindowEnabled(window_->hwnd()));
    // Both copies are still listed after the failed run, one line for each file.
    EXPECT_EQ(after.size(), 2u);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].type, static_cast<UINT>(MB_ICONWARNING));
    EXPECT_EQ(boxes_[0].text.rfind("0 folders created, 0 files copied (0 B), 0 renamed, 0 deleted, 0 skipped.\n\n"
                                   "2 error(s), first: \"",
                                   0),
              0u)
        << boxes_[0].text;
}

}  // namespace
