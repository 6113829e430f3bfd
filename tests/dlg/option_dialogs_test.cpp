// The file and folder comparison options, run in process with their real
// templates and driven from inside their own modal loops.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dlg/directory_dialog.h"
#include "dlg/modal_script.h"
#include "dlg/options_dialog.h"
#include "settings/compare_settings.h"

namespace {

using dialog_testing::click;
using dialog_testing::ModalScript;
using dialog_testing::ScriptStep;
using dialog_testing::text_of;
using dialog_testing::type_into;
using O = OptionsDialog;
using D = DirectoryDialog;

const auto shown_options = dialog_testing::shown_dialog<DialogClass<OptionsDialog>>();
const auto shown_directory = dialog_testing::shown_dialog<DialogClass<DirectoryDialog>>();

bool is_checked(HWND dialog, int id) {
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

// CheckDlgButton sends no click notification, so the dialog learns of this state only when it
// reads the box.
void set_check(HWND dialog, int id, bool on) {
    CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED);
}

// What leaving a field tells its item.
void leave_field(HWND dialog, int id) {
    // The script never really moves the focus, so the notification that makes the dialog validate
    // a field is sent by hand.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// The dialog is opened on these members and writes the accepted values back into them, so a test
// compares them after the run.
struct FileOptions {
    int32_t flags;
    int16_t tabSize;
    int32_t margin;
    bool backup;
};

// Opens the file options on `values` and runs `act` in the dialog.
INT_PTR run_file_options(FileOptions& values, std::function<void(HWND)> act) {
    OptionsDialog dialog(nullptr, values.flags, values.tabSize, values.margin, values.backup);
    // The script has to exist before openModal, which blocks until the dialog ends; the timer then
    // runs the step inside that loop. The result is 1 after OK and 0 after Cancel.
    ModalScript script({{shown_options, std::move(act)}});
    const INT_PTR result = dialog.openModal();
    EXPECT_TRUE(script.finished());
    return result;
}

TEST(OptionsDialogTest, CheckBoxesOwnTheirBitsAndKeepTheOthers) {
    struct Case {
        int id;
        int32_t bit;
    };
    // The four bits add up to 0x78, the owned part of the flags below.
    for (const Case& c : {Case{O::kCaseId, 0x08}, Case{O::kSpacesId, 0x10}, Case{O::kTrailingBlanksId, 0x20},
                          Case{O::kExpandTabsId, 0x40}}) {
        SCOPED_TRACE(c.id);
        // Bits the dialog does not own (line numbers, matching areas, inline) and every owned one set.
        FileOptions values{0x106 | 0x78, 4, 3, true};
        bool shownChecked = false;
        EXPECT_EQ(run_file_options(values,
                                   [&](HWND dialog) {
                                       // Read before the click, since the click changes it. The
                                       // value is kept in a local and checked after the dialog has
                                       // closed.
                                       shownChecked = is_checked(dialog, c.id);
                                       click(dialog, c.id);
                                       click(dialog, IDOK);
                                   }),
                  1);
        EXPECT_TRUE(shownChecked);
        // For the first case 0x17E becomes 0x176: only 0x08 is gone, and the bits of 0x106, which
        // have no box here, survive.
        EXPECT_EQ(values.flags, (0x106 | 0x78) & ~c.bit);

        FileOptions cleared{0x106, 4, 3, true};
        run_file_options(cleared, [&](HWND dialog) {
            click(dialog, c.id);
            click(dialog, IDOK);
        });
        // The opposite direction, from 0x106 to 0x10E for the first case, shows that a click sets
        // the bit as well as clears it.
        EXPECT_EQ(cleared.flags, 0x106 | c.bit);
    }
}

TEST(OptionsDialogTest, OutOfRangeNumbersShowTheOldValueAgainAndOkKeepsIt) {
    FileOptions values{0x164, 8, 5, true};
    std::string tabShown, marginShown;
    EXPECT_EQ(run_file_options(values,
                               [&](HWND dialog) {
                                   // 0 is below the range for the tab size and 100 is above the
                                   // one for the margin. Leaving the field brings back the value
                                   // the dialog was opened with.
                                   type_into(dialog, O::kTabSizeId, "0");
                                   leave_field(dialog, O::kTabSizeId);
                                   tabShown = text_of(dialog, O::kTabSizeId);
                                   type_into(dialog, O::kMarginId, "100");
                                   leave_field(dialog, O::kMarginId);
                                   marginShown = text_of(dialog, O::kMarginId);
                                   // Typed again and not left: OK reads and refuses it as well.
                                   type_into(dialog, O::kTabSizeId, "0");
                                   type_into(dialog, O::kMarginId, "100");
                                   click(dialog, IDOK);
                               }),
              1);
    EXPECT_EQ(tabShown, "8");
    EXPECT_EQ(marginShown, "5");
    // OK still closes the dialog with 1 here; a refused number keeps its old value and does not
    // hold the dialog open.
    EXPECT_EQ(values.tabSize, 8);
    EXPECT_EQ(values.margin, 5);
}

TEST(OptionsDialogTest, ValidNumbersAndTheBackupChoiceAreStoredOnOkOnly) {
    FileOptions values{0x164, 4, 3, false};
    // Starts as the opposite of the expected state, so the check below fails if the step never
    // ran.
    bool backupShown = true;
    run_file_options(values, [&](HWND dialog) {
        backupShown = is_checked(dialog, O::kBackupId);
        // 19 is the largest tab size accepted, and a margin of 0 is valid although a tab size of 0
        // is not.
        type_into(dialog, O::kTabSizeId, "19");
        type_into(dialog, O::kMarginId, "0");
        click(dialog, O::kBackupId);
        click(dialog, IDOK);
    });
    EXPECT_FALSE(backupShown);
    EXPECT_EQ(values.tabSize, 19);
    EXPECT_EQ(values.margin, 0);
    EXPECT_TRUE(values.backup);

    // The settings keep tab sizes up to 19: a larger one is refused here
    // rather than coming back smaller after a restart.
    FileOptions wide{0x164, 4, 3, false};
    run_file_options(wide, [&](HWND dialog) {
        type_into(dialog, O::kTabSizeId, "20");
        click(dialog, IDOK);
    });
    // The refused 20 leaves the old 4 in place; it is not cut down to 19.
    EXPECT_EQ(wide.tabSize, 4);

    // A number, a flag and the backup choice are all changed before Cancel, so that each kind of
    // value is shown to be left alone.
    FileOptions cancelled{0x164, 4, 3, false};
    EXPECT_EQ(run_file_options(cancelled,
                               [&](HWND dialog) {
                                   type_into(dialog, O::kTabSizeId, "9");
                                   click(dialog, O::kCaseId);
                                   click(dialog, O::kBackupId);
                                   click(dialog, IDCANCEL);
                               }),
              0);
    EXPECT_EQ(cancelled.flags, 0x164);
    EXPECT_EQ(cancelled.tabSize, 4);
    EXPECT_FALSE(cancelled.backup);
}

struct DirectoryRun {
    // Neither of the results the dialog gives, 1 for OK and 0 for Cancel, so a run that never
    // stored its result stands out.
    INT_PTR result = -1;
    bool refresh = false;
    bool compareAgain = false;
};

// The dialog works on the caller's settings, but its two answers about what to do next are members
// of the dialog. They are copied out before it goes out of scope.
DirectoryRun run_directory_options(CompareSettings& settings, std::function<void(HWND)> act) {
    DirectoryDialog dialog(nullptr, settings);
    ModalScript script({{shown_directory, std::move(act)}});
    DirectoryRun run;
    run.result = dialog.openModal();
    EXPECT_TRUE(script.finished());
    run.refresh = dialog.refreshNeeded;
    run.compareAgain = dialog.compareAgainNeeded;
    return run;
}

TEST(DirectoryDialogTest, SortRadiosSetTheirDefaultDirection) {
    CompareSettings settings;
    settings.sortMode = sort_mode::Name;
    settings.dirFlags = 0;
    struct Case {
        int id;
        bool descending;
    };
    std::vector<std::pair<int, bool>> seen;
    run_directory_options(settings, [&](HWND dialog) {
        // The expected directions alternate, so each click has to flip the Descending box; a radio
        // that left it alone would fail. Date comes twice to put a descending order before the
        // folder one.
        for (const Case& c : {Case{D::kSortDateId, true}, Case{D::kSortNameId, false}, Case{D::kSortSizeId, true},
                              Case{D::kSortExtId, false}, Case{D::kSortDateId, true}, Case{D::kSortDirId, false}}) {
            click(dialog, c.id);
            EXPECT_EQ(is_checked(dialog, D::kDescendingId), c.descending) << c.id;
        }
        // Changed by hand afterwards: that state is what OK stores.
        click(dialog, D::kDescendingId);
        click(dialog, IDOK);
    });
    EXPECT_EQ(settings.sortMode, sort_mode::Folder);
    EXPECT_NE(settings.dirFlags & dir_flags::Descending, 0);
}

TEST(DirectoryDialogTest, WhatChangedDecidesRefreshOrCompareAgain) {
    struct Case {
        const char* what;
        std::function<void(HWND)> change;
        INT_PTR result;
        bool refresh;
        bool compareAgain;
    };
    // A change to the depth or the subfolder box asks only for a refresh, while the ignore, sort,
    // side and rename choices ask for a new comparison. Both can be asked for at once. A level of
    // 150 is refused and so counts as no change.
    const std::vector<Case> cases = {
        {"nothing", [](HWND) {}, 1, false, false},
        {"level", [](HWND d) { type_into(d, D::kLevelId, "7"); }, 1, true, false},
        {"subfolders", [](HWND d) { click(d, D::kSubfoldersId); }, 1, true, false},
        {"ignore size", [](HWND d) { click(d, D::kIgnoreSizeId); }, 1, false, true},
        {"sort", [](HWND d) { click(d, D::kSortNameId); }, 1, false, true},
        {"right side", [](HWND d) { click(d, D::kSortRightId); }, 1, false, true},
        {"renames", [](HWND d) { click(d, D::kDetectRenamesId); }, 1, false, true},
        {"level and date",
         [](HWND d) {
             type_into(d, D::kLevelId, "7");
             click(d, D::kIgnoreDateId);
         },
         1, true, true},
        {"level 150", [](HWND d) { type_into(d, D::kLevelId, "150"); }, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from fresh default settings, so the expectations rest on those
        // defaults: typing level 7 is a change only because the default differs.
        CompareSettings settings;
        const CompareSettings before = settings;
        const DirectoryRun run = run_directory_options(settings, [&](HWND dialog) {
            c.change(dialog);
            click(dialog, IDOK);
        });
        EXPECT_EQ(run.result, c.result);
        EXPECT_EQ(run.refresh, c.refresh);
        EXPECT_EQ(run.compareAgain, c.compareAgain);
        // Applies to the untouched dialog and to the refused level, where OK must leave the
        // settings equal to what they were.
        if (!c.refresh && !c.compareAgain) {
            EXPECT_EQ(settings, before);
        }
    }
}

TEST(DirectoryDialogTest, OkStoresEveryBoxAndTheLevel) {
    CompareSettings settings;
    // With no flag set every box starts clear, so one click on each turns it on. The level field
    // starts disabled for the same reason, as the subfolder box is off.
    settings.dirFlags = 0;
    settings.sortMode = sort_mode::Date;
    settings.subDirLevel = 3;
    bool levelEnabled = true;
    run_directory_options(settings, [&](HWND dialog) {
        levelEnabled = IsWindowEnabled(GetDlgItem(dialog, D::kLevelId)) != FALSE;
        for (int id : {D::kIgnoreDateId, D::kIgnoreTimeId, D::kIgnoreCaseId, D::kIgnoreSizeId, D::kIgnoreSinglesId,
                       D::kIgnoreSubdirsId, D::kSortRightId, D::kDetectRenamesId, D::kSubfoldersId})
            click(dialog, id);
        // Checked while the dialog is still open: the click on the subfolder box must enable the
        // level and its label at once, not only after OK.
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, D::kLevelId)));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, D::kLevelLabelId)));
        set_check(dialog, D::kDescendingId, true);
        type_into(dialog, D::kLevelId, "12");
        click(dialog, IDOK);
    });
    EXPECT_FALSE(levelEnabled);
    // Nine clicked controls and the Descending box give ten bits, together 0x9FF.
    EXPECT_EQ(settings.dirFlags, 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x40 | 0x80 | 0x100 | 0x800);
    EXPECT_EQ(settings.subDirLevel, 12);
}

TEST(DirectoryDialogTest, CancelLeavesTheSettingsByteForByte) {
    CompareSettings settings;
    settings.subDirLevel = 42;
    CompareSettings before;
    // Copied as raw bytes, padding included, because the memcmp at the end compares padding too
    // and an ordinary copy need not preserve it.
    std::memcpy(&before, &settings, sizeof(settings));
    const DirectoryRun run = run_directory_options(settings, [](HWND dialog) {
        click(dialog, D::kSortNameId);
        click(dialog, D::kIgnoreSizeId);
        click(dialog, D::kSubfoldersId);
        type_into(dialog, D::kLevelId, "7");
        click(dialog, IDCANCEL);
    });
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(std::memcmp(&before, &settings, sizeof(settings)), 0);
}

}  // namespace
