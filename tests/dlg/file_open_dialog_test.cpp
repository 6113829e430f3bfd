// The selection dialog on the program's own template, opened modally and
// driven from inside its loop: presets saved, recognised, loaded and deleted,
// the path check before OK, and paths outside the ANSI code page.
#include "dlg/file_open_dialog.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <string>
#include <vector>

#include "dlg/modal_script.h"
#include "dlg/pair_choice.h"
#include "file/real_file_system.h"
#include "settings/history_list.h"
#include "settings/path_preset.h"
#include "support/temp_folder.h"
#include "util/str.h"

namespace {

namespace fs = std::filesystem;
using dialog_testing::click;
using dialog_testing::ModalScript;
using dialog_testing::ScriptStep;
using dialog_testing::text_of;
using dialog_testing::type_into;
using D = FileOpenDialog;

// These styles are values in the two lowest bits, not separate flags: CBS_DROPDOWNLIST is 3 and
// contains the bit of CBS_DROPDOWN, which is 2. Masking with all of them and comparing for
// equality tells the two apart.
constexpr LONG kComboTypeBits = CBS_SIMPLE | CBS_DROPDOWN | CBS_DROPDOWNLIST;

const auto shown_selection = dialog_testing::shown_dialog<DialogClass<FileOpenDialog>>();

// "Übung 日本" and "右 side": names outside any ANSI code page.
const std::string kUebungName = "\xC3\x9C" "bung \xE6\x97\xA5\xE6\x9C\xAC";
// A hex escape takes in every hex digit that follows. The space ends this one; the name above
// needs a split literal because its next letter, b, is a hex digit.
const std::string kRightName = "\xE5\x8F\xB3 side";

// Returns the names in list box order, which is also the order of the indexes that
// preset_selection gives.
std::vector<std::string> preset_names(HWND dialog) {
    HWND list = GetDlgItem(dialog, D::kPresetListId);
    std::vector<std::string> names;
    const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        // One character more than the length, because LB_GETTEXT writes a terminating null as
        // well. The resize to the returned count then cuts it off: "older" needs six characters
        // and ends with five.
        std::wstring name(static_cast<size_t>(SendMessageW(list, LB_GETTEXTLEN, i, 0)) + 1, L'\0');
        name.resize(static_cast<size_t>(SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(name.data()))));
        names.push_back(str::to_utf8(name));
    }
    return names;
}

// LB_GETCURSEL gives LB_ERR, which is -1, when nothing is selected; the tests compare with that
// value directly.
int preset_selection(HWND dialog) {
    return static_cast<int>(SendDlgItemMessageW(dialog, D::kPresetListId, LB_GETCURSEL, 0, 0));
}

// Answers for the real file system, except that reading the status of
// anything at or under one folder fails as a folder one may not list does.
class LockedFolderFileSystem final : public IFileSystem {
public:
    explicit LockedFolderFileSystem(fs::path locked) : locked_(std::move(locked)) {}
    bool exists(const fs::path& path) override { return real().exists(path); }
    bool isFile(const fs::path& path) override { return real().isFile(path); }
    // The one call that can fail here. The others pass through, so the dialog meets the error only
    // where it asks whether a path is a directory.
    bool isDirectory(const fs::path& path) override {
        const std::wstring text = path.native();
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test: the folder itself and a path such as its "inner" both throw.
        if (text.rfind(locked_.native(), 0) == 0)
            throw fs::filesystem_error("status", path, std::make_error_code(std::errc::permission_denied));
        return real().isDirectory(path);
    }
    bool remove(const fs::path& path) override { return real().remove(path); }
    void checkRemovable(const fs::path& path) override { real().checkRemovable(path); }
    void rename(const fs::path& from, const fs::path& to) override { real().rename(from, to); }
    void replaceFile(const fs::path& from, const fs::path& to) override { real().replaceFile(from, to); }
    void link(const fs::path& existing, const fs::path& name) override { real().link(existing, name); }
    void copyFile(const fs::path& from, const fs::path& to, const CopySteps& steps) override {
        real().copyFile(from, to, steps);
    }
    fs::path makeNumbered(const fs::path& path, const NameMaker& make, uint32_t& error) override {
        return real().makeNumbered(path, make, error);
    }
    FFPtr findEntry(const fs::path& path) override { return real().findEntry(path); }
    size_t readAt(const fs::path& path, uint64_t offset, void* buffer, size_t count) override {
        return real().readAt(path, offset, buffer, count);
    }

private:
    static RealFileSystem& real() { return RealFileSystem::shared(); }
    fs::path locked_;
};

// Gives each test two existing folders with names beyond ASCII as the current paths, and an empty
// preset list.
class FileOpenDialogTest : public testing::Test {
protected:
    void SetUp() override {
        left_ = folder_.path() / str::to_utf16(kUebungName);
        right_ = folder_.path() / str::to_utf16(kRightName);
        fs::create_directories(left_);
        fs::create_directories(right_);
        testing_support::write_file(left_ / L"a.txt", "left\n");
        testing_support::write_file(right_ / L"a.txt", "right\n");
        leftList_.current = utf8(left_);
        leftList_.entries = {utf8(left_), "C:\\older left"};
        rightList_.current = utf8(right_);
        rightList_.entries = {utf8(right_)};
        leftX_.current = "*.bak";
        rightX_.current = "";
    }

    static std::string utf8(const fs::path& path) { return str::path_to_utf8(path); }

    // Opens the dialog modally on the fixture's lists and runs the script in it.
    INT_PTR runDialog(std::vector<ScriptStep> steps, IFileSystem& files = RealFileSystem::shared()) {
        FileOpenDialog dialog(nullptr, leftList_, rightList_, leftX_, rightX_, presets_, files);
        // Created before openModal, which blocks until the dialog ends; the steps run from inside
        // that call.
        ModalScript script(std::move(steps));
        const INT_PTR result = dialog.openModal();
        // Catches a dialog that ended before the whole script had run, since expectations inside a
        // skipped step would silently not be checked.
        EXPECT_TRUE(script.finished());
        return result;
    }
    static ScriptStep inDialog(std::function<void(HWND)> act) { return {shown_selection, std::move(act)}; }

    testing_support::TempFolder folder_;
    fs::path left_;
    fs::path right_;
    HistoryList leftList_{"Left", 30};
    HistoryList rightList_{"Right", 30};
    HistoryList leftX_{"LeftX", 30};
    HistoryList rightX_{"RightX", 30};
    HistoryList presets_{"Preset", 20};
};

TEST_F(FileOpenDialogTest, TemplateKeepsHistoryOrderScrollsLongPathsAndNamesItsButtons) {
    const int combos[] = {D::kLeftPathId, D::kRightPathId, D::kLeftExcludeId, D::kRightExcludeId};
    const struct {
        int id;
        const char* label;
    } labels[] = {{D::kSaveId, "&Save"},
                  {D::kDeleteId, "Dele&te"},
                  {D::kLeftFolderPickId, "&Dir..."},
                  {D::kLeftFilePickId, "&File..."},
                  {D::kRightFolderPickId, "D&ir..."},
                  {D::kRightFilePickId, "Fil&e..."},
                  {D::kLeftExcludeEditId, "..."},
                  {D::kRightExcludeEditId, "..."},
                  {IDOK, "&OK"},
                  {IDCANCEL, "&Cancel"}};
    std::vector<std::string> texts;
    const INT_PTR result = runDialog({inDialog([&](HWND dialog) {
        wchar_t caption[64]{};
        GetWindowTextW(dialog, caption, 64);
        EXPECT_STREQ(caption, L"Select Directories/Files");
        // Typed texts of any length, entries in history order.
        for (int id : combos) {
            // The style is read from the live control, so this checks the template as Windows
            // built it.
            const LONG bits = GetWindowLongW(GetDlgItem(dialog, id), GWL_STYLE);
            EXPECT_EQ(bits & kComboTypeBits, CBS_DROPDOWN) << id;
            // Without this style the edit part accepts only as much text as fits its width, which
            // long paths exceed.
            EXPECT_EQ(bits & CBS_AUTOHSCROLL, CBS_AUTOHSCROLL) << id;
            EXPECT_EQ(bits & CBS_SORT, 0) << id;
        }
        // Presets are found by their position and double-clicks must arrive.
        const LONG listBits = GetWindowLongW(GetDlgItem(dialog, D::kPresetListId), GWL_STYLE);
        EXPECT_EQ(listBits & LBS_NOTIFY, LBS_NOTIFY);
        EXPECT_EQ(listBits & LBS_SORT, 0);
        for (const auto& label : labels)
            EXPECT_EQ(text_of(dialog, label.id), label.label) << label.id;
        // The static labels are not looked up by id, so the texts of all direct children are
        // collected and searched after the dialog has closed.
        for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
            wchar_t text[128]{};
            GetWindowTextW(child, text, 128);
            texts.push_back(str::to_utf8(text));
        }
        click(dialog, IDCANCEL);
    })});
    EXPECT_EQ(result, 0);
    for (const char* label : {"N&ame:", "Sa&ved (double-click = compare):", "Exclude:", "example: *.bak;tmp"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), label), texts.end()) << label;
}

// All steps run in one open dialog and each starts from what the one before left, so they cannot
// be reordered or run alone. After each, the list, the selection, the status line and the name
// field are compared.
TEST_F(FileOpenDialogTest, PresetsAreSavedRecognisedLoadedAndDeleted) {
    const std::string named = "Mein \xC3\x9C" "bungsplatz \xE6\x97\xA5";  // non-ASCII preset name
    const PathPreset older{named, utf8(left_), utf8(right_), "*.obj", ""};
    // Added before the dialog opens. Its exclude pattern *.obj differs from the fixture's *.bak,
    // so the opening fields match no preset and nothing is selected.
    presets_.add(older.serialize());
    // One action and the complete state expected after it; a selection of -1 means none.
    struct Step {
        const char* what;
        std::function<void(HWND)> act;
        std::vector<std::string> names;
        int selection;
        std::string status;
        std::string nameField;
    };
    // The name made from the last parts of C:\a\b and D:\c.
    const std::string b_c = "b <> c";
    const std::vector<Step> steps = {
        {"opening on fields that match no preset",
         [](HWND) {}, {named}, -1, "", ""},
        {"save with an empty name names it after the last parts of the paths",
         [](HWND d) {
             // Saving does not ask whether the folders exist; that check belongs to OK.
             type_into(d, D::kLeftPathId, "C:\\a\\b");
             type_into(d, D::kRightPathId, "D:\\c");
             click(d, D::kSaveId);
         },
         {b_c, named}, 0, "Saved 'b <> c'", b_c},
        {"saving again under that name replaces it",
         [](HWND d) {
             // The name field still holds "b <> c" from the first save, so this one replaces that
             // preset and the list stays at two names instead of growing to three.
             type_into(d, D::kLeftExcludeId, "*.tmp");
             click(d, D::kSaveId);
         },
         {b_c, named}, 0, "Saved 'b <> c'", b_c},
        {"typing in a path field marks the preset modified",
         [](HWND d) { type_into(d, D::kLeftPathId, "C:\\a\\x"); }, {b_c, named}, -1, "b <> c (modified)", b_c},
        {"typing the old text back selects it again",
         [](HWND d) { type_into(d, D::kLeftPathId, "C:\\a\\b"); }, {b_c, named}, 0, "", b_c},
        {"loading the older preset by selecting it",
         [](HWND d) {
             // LB_SETCURSEL sends no notification to the dialog, so LBN_SELCHANGE follows by hand,
             // as a user's click would cause it.
             SendDlgItemMessageW(d, D::kPresetListId, LB_SETCURSEL, 1, 0);
             SendMessageW(d, WM_COMMAND, MAKEWPARAM(D::kPresetListId, LBN_SELCHANGE),
                          reinterpret_cast<LPARAM>(GetDlgItem(d, D::kPresetListId)));
         },
         {b_c, named}, 1, "", named},
        {"delete by name",
         [](HWND d) { click(d, D::kDeleteId); }, {b_c}, -1, "Deleted '" + named + "'", ""},
        {"delete by selection when no preset has an empty name",
         [](HWND d) {
             // Selected without a notification, so nothing is loaded and the name field stays
             // empty. Delete finds no preset by that name and falls back to the selection.
             SendDlgItemMessageW(d, D::kPresetListId, LB_SETCURSEL, 0, 0);
             click(d, D::kDeleteId);
         },
         {}, -1, "Deleted 'b <> c'", ""},
        {"delete with neither a name nor a selection",
         [](HWND d) { click(d, D::kDeleteId); }, {}, -1, "Select a configuration to delete", ""},
        {"save without paths",
         [](HWND d) {
             // The path fields still hold text after the presets are deleted, so both are cleared
             // to reach the case with nothing to save.
             type_into(d, D::kLeftPathId, "");
             type_into(d, D::kRightPathId, "");
             click(d, D::kSaveId);
         },
         {}, -1, "Nothing to save (no paths selected)", ""},
    };
    // The older preset's fields after it was loaded, as the dialog showed them.
    std::vector<std::string> loadedFields;
    runDialog({inDialog([&](HWND dialog) {
        for (const Step& step : steps) {
            step.act(dialog);
            EXPECT_EQ(preset_names(dialog), step.names) << step.what;
            EXPECT_EQ(preset_selection(dialog), step.selection) << step.what;
            EXPECT_EQ(text_of(dialog, D::kPresetStatusId), step.status) << step.what;
            EXPECT_EQ(text_of(dialog, D::kPresetNameId), step.nameField) << step.what;
            // True for the first time after the loading step. The following step empties the name
            // field, and the empty() test keeps the fields from being collected twice.
            if (loadedFields.empty() && step.nameField == named)
                for (int id : {D::kLeftPathId, D::kRightPathId, D::kLeftExcludeId, D::kRightExcludeId})
                    loadedFields.push_back(text_of(dialog, id));
        }
        click(dialog, IDCANCEL);
    })});
    EXPECT_EQ(loadedFields, (std::vector<std::string>{utf8(left_), utf8(right_), "*.obj", ""}));
    // The deletions stay although the dialog was cancelled: presets change at once, not on OK.
    EXPECT_TRUE(presets_.entries.empty());
}

TEST_F(FileOpenDialogTest, OkWithAnOlderPresetsFieldsMovesItFirstAndCancelKeepsOnlyTheSavedPreset) {
    // Equal to the fixture's current paths and excludes in every field, which is what lets OK
    // recognise it without its being selected.
    const PathPreset older{"older", utf8(left_), utf8(right_), "*.bak", ""};
    const PathPreset newer{"newer", "C:\\x", "C:\\y", "", ""};
    presets_.add(older.serialize());
    // A later add goes to the front, so the list starts as newer, older.
    presets_.add(newer.serialize());

    // The fields start equal to the older preset: OK moves it to the front.
    const HistoryList leftBefore = leftList_;
    // Initialised from the fixture's lists only so that both calls below can assign to it.
    PairChoice choice{leftList_, rightList_, leftX_, rightX_};
    {
        // Each script lives in a block of its own, so the first is gone before the second is set
        // up.
        ModalScript script({inDialog([](HWND dialog) { click(dialog, IDOK); })});
        choice = choose_pair(nullptr, leftList_, rightList_, leftX_, rightX_, presets_);
        EXPECT_TRUE(script.finished());
    }
    EXPECT_TRUE(choice.accepted);
    // Still two: the preset was moved to the front and not added a second time.
    ASSERT_EQ(presets_.entries.size(), 2u);
    EXPECT_EQ(presets_.entries.front(), older.serialize());
    EXPECT_EQ(choice.left.current, utf8(left_));
    // The starting pattern was only the current text of an empty history; OK made it an entry.
    EXPECT_EQ(choice.leftExclude.entries.front(), "*.bak");

    // Save under a new name, then cancel: the preset stays, the lists do not change.
    {
        ModalScript script({inDialog([](HWND dialog) {
            type_into(dialog, D::kLeftPathId, "C:\\elsewhere");
            type_into(dialog, D::kPresetNameId, "kept");
            // Takes effect on the preset list immediately, so the cancel in the next line cannot
            // undo it.
            click(dialog, D::kSaveId);
            click(dialog, IDCANCEL);
        })});
        choice = choose_pair(nullptr, leftList_, rightList_, leftX_, rightX_, presets_);
        EXPECT_TRUE(script.finished());
    }
    EXPECT_FALSE(choice.accepted);
    ASSERT_EQ(presets_.entries.size(), 3u);
    EXPECT_EQ(PathPreset::parse(presets_.entries.front())->name, "kept");
    // Compared with the copy taken before either call: the path typed before the cancel reached
    // neither the current value nor the entries.
    EXPECT_EQ(leftList_.current, leftBefore.current);
    EXPECT_EQ(leftList_.entries, leftBefore.entries);
}

TEST_F(FileOpenDialogTest, OkChecksTheLeftPathFirstAndStaysOpenOnAFailure) {
    // Never created. The rows put a file name behind it, and the message names this folder, so it
    // is the folder part of a path that has to exist.
    const std::string missing = utf8(folder_.path() / L"gone");
    // The last row is accepted with a wildcard in place of a file name, since its folder exists.
    // Both earlier rows must leave the dialog open.
    const struct {
        const char* what;
        std::string left;
        std::string right;
        bool accepted;
        std::string leftStatus;
        std::string rightStatus;
    } cases[] = {
        // The right status keeps the template's blank: it was never checked.
        {"both missing: only the left is checked", missing + "\\a.txt", missing + "\\b.txt", false,
         "invalid path: " + missing, " "},
        {"right missing", utf8(left_), missing + "\\b.txt", false, " ", "invalid path: " + missing},
        {"a pattern in an existing folder", utf8(left_) + "\\*.cpp", utf8(right_ / L"a.txt"), true, " ", " "},
    };
    for (const auto& c : cases) {
        bool openAfterOk = false;
        std::string leftStatus, rightStatus;
        const INT_PTR result = runDialog({inDialog([&](HWND dialog) {
            type_into(dialog, D::kLeftPathId, c.left);
            type_into(dialog, D::kRightPathId, c.right);
            click(dialog, IDOK);
            // EndDialog hides the window at once but it is destroyed only when the modal loop
            // ends. Visibility therefore tells whether OK was accepted, and the status texts can
            // still be read either way.
            openAfterOk = IsWindowVisible(dialog) != FALSE;
            leftStatus = text_of(dialog, D::kLeftStatusId);
            rightStatus = text_of(dialog, D::kRightStatusId);
            // Only a refused dialog needs cancelling; an accepted one is already on its way out
            // with IDOK.
            if (openAfterOk)
                click(dialog, IDCANCEL);
        })});
        EXPECT_EQ(result, c.accepted ? IDOK : 0) << c.what;
        EXPECT_EQ(openAfterOk, !c.accepted) << c.what;
        EXPECT_EQ(leftStatus, c.leftStatus) << c.what;
        EXPECT_EQ(rightStatus, c.rightStatus) << c.what;
        if (c.accepted) {
            EXPECT_EQ(leftList_.current, c.left) << c.what;
            // Acceptance puts the text as typed, wildcard included, at the front of the history.
            EXPECT_EQ(leftList_.entries.front(), c.left) << c.what;
        }
    }
}

TEST_F(FileOpenDialogTest, DoubleClickingAPresetWhoseFolderIsGoneLoadsItAndStaysOpen) {
    const std::string gone = utf8(folder_.path() / L"gone");
    // Added first, so it ends up second: "good" has index 0 in the list box and "stale" index 1.
    presets_.add(PathPreset{"stale", gone + "\\x", utf8(right_), "", ""}.serialize());
    // Its sides are swapped against the fixture's starting paths, so the final values can only
    // come from loading this preset.
    presets_.add(PathPreset{"good", utf8(right_), utf8(left_), "", ""}.serialize());
    std::string status;
    std::string leftShown;
    bool openAfterStale = false;
    const INT_PTR result = runDialog({inDialog([&](HWND dialog) {
        HWND list = GetDlgItem(dialog, D::kPresetListId);
        SendMessageW(list, LB_SETCURSEL, 1, 0);
        // A double-click loads the preset and then goes through the same path check as OK, which
        // fails here on the left folder.
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(D::kPresetListId, LBN_DBLCLK), reinterpret_cast<LPARAM>(list));
        openAfterStale = IsWindowVisible(dialog) != FALSE;
        status = text_of(dialog, D::kLeftStatusId);
        leftShown = text_of(dialog, D::kLeftPathId);
        SendMessageW(list, LB_SETCURSEL, 0, 0);
        // The dialog is still usable after the failed attempt, and this second double-click ends
        // it with IDOK, so the script needs no click of its own.
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(D::kPresetListId, LBN_DBLCLK), reinterpret_cast<LPARAM>(list));
    })});
    EXPECT_TRUE(openAfterStale);
    EXPECT_EQ(status, "invalid path: " + gone);
    EXPECT_EQ(leftShown, gone + "\\x");
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(leftList_.current, utf8(right_));
    EXPECT_EQ(rightList_.current, utf8(left_));
}

TEST_F(FileOpenDialogTest, APathWhoseStatusCannotBeReadStillOpensTheDialogAndFailsTheCheck) {
    // The folder is never created and need not be: the file system above throws on the name before
    // the real one is asked.
    const fs::path locked = folder_.path() / L"locked";
    LockedFolderFileSystem files(locked);
    // The first row meets the error with the path the dialog opens on, the second with a typed
    // one. The second needs a valid left path, because the left is checked first and a failure
    // there would hide the right.
    const struct {
        const char* what;
        std::string initialLeft;
        std::string typedRight;
        int statusId;
    } cases[] = {
        {"the saved left path", utf8(locked / L"inner"), utf8(right_), D::kLeftStatusId},
        {"a typed right path, then the focus moves on", utf8(left_), utf8(locked / L"typed"), D::kRightStatusId},
    };
    for (const auto& c : cases) {
        leftList_.current = c.initialLeft;
        std::string status;
        // Set from inside the dialog, so an error that stopped it from opening shows up as such
        // and not just as a wrong status.
        bool opened = false;
        const INT_PTR result = runDialog({inDialog([&](HWND dialog) {
                                             opened = true;
                                             SetFocus(GetDlgItem(dialog, D::kRightPathId));
                                             type_into(dialog, D::kRightPathId, c.typedRight);
                                             // Moving the focus away makes the right field handle
                                             // its new text before OK is clicked, so the error is
                                             // met on that way too and must not close the dialog.
                                             SetFocus(GetDlgItem(dialog, D::kPresetNameId));
                                             click(dialog, IDOK);
                                             status = text_of(dialog, c.statusId);
                                             click(dialog, IDCANCEL);
                                         })},
                                         files);
        EXPECT_TRUE(opened) << c.what;
        EXPECT_EQ(result, 0) << c.what;
        // The message names the locked folder, the parent of both "inner" and "typed", in the same
        // words as for a folder that is missing.
        EXPECT_EQ(status, "invalid path: " + utf8(locked)) << c.what;
    }
}

TEST_F(FileOpenDialogTest, OkEndsTheDialogWhenTheSavedCurrentDirectoryIsGone) {
    // The current directory belongs to the whole process, so it is noted here and put back below
    // for the tests that follow.
    const fs::path before = fs::current_path();
    const fs::path saved = folder_.path() / L"start here";
    fs::create_directories(saved);
    // Set before the dialog is built, so it is the directory the dialog opens in.
    fs::current_path(saved);
    const INT_PTR result = runDialog({inDialog([&](HWND dialog) {
        // Windows does not remove a directory while it is a process's current one, so the process
        // has to leave it first.
        fs::current_path(folder_.path());
        fs::remove(saved);
        type_into(dialog, D::kLeftPathId, utf8(right_));
        click(dialog, IDOK);
    })});
    // Restored before the expectations and before the fixture deletes its temporary folder, which
    // could not go while it is the current directory.
    fs::current_path(before);
    // Accepting must not depend on going back to the directory the dialog started in: it still
    // ends with IDOK and the histories below are updated.
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(leftList_.current, utf8(right_));
    EXPECT_EQ(leftList_.entries.front(), utf8(right_));
    EXPECT_EQ(rightList_.entries.front(), utf8(right_));
}

TEST_F(FileOpenDialogTest, AHistoryEntryChosenAndAcceptedAtOnceIsTheOneChecked) {
    // The older entry of the drop-down names a missing folder; the edit still
    // shows the valid path when the choice is announced, as it does under Wine.
    const std::string older = utf8(folder_.path() / L"gone" / L"older");
    leftList_.entries = {utf8(left_), older};
    const INT_PTR result = runDialog({inDialog([&](HWND dialog) {
        HWND combo = GetDlgItem(dialog, D::kLeftPathId);
        // GetComboBoxInfo fails unless the structure's size is filled in first.
        COMBOBOXINFO parts{sizeof(parts)};
        ASSERT_TRUE(GetComboBoxInfo(combo, &parts));
        // Sent to the drop-down's own list box, this selects the entry but leaves the edit alone;
        // CB_SETCURSEL on the combo box would change the edit too.
        SendMessageW(parts.hwndList, LB_SETCURSEL, 1, 0);
        // Makes sure the edit is still behind the selection; otherwise the rest would pass without
        // testing anything.
        ASSERT_EQ(text_of(dialog, D::kLeftPathId), utf8(left_));
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(D::kLeftPathId, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
        // Both notifications arrive while the edit shows the old path, and OK follows without a
        // pause. Reading the edit alone would check the valid path and close the dialog.
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(D::kLeftPathId, CBN_SELENDOK), reinterpret_cast<LPARAM>(combo));
        click(dialog, IDOK);
        EXPECT_EQ(text_of(dialog, D::kLeftPathId), older);
        // The missing folder of the chosen entry is reported, which shows that the check used the
        // selection and not the text that was still displayed.
        EXPECT_EQ(text_of(dialog, D::kLeftStatusId), "invalid path: " + utf8(folder_.path() / L"gone"));
        click(dialog, IDCANCEL);
    })});
    EXPECT_EQ(result, 0);
}

}  // namespace
