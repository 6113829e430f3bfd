// Where the file and folder pickers start, and the shell's picker itself
// under a combo box: found by its title, cancelled or accepted.
#include "dlg/pick_dialog_context.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "dlg/combo_box_item.h"
#include "dlg/dialog.h"
#include "dlg/file_open_dialog.h"
#include "dlg/modal_script.h"
#include "settings/history_list.h"
#include "support/temp_folder.h"
#include "support/wine.h"
#include "util/com_apartment.h"
#include "util/str.h"

namespace {

namespace fs = std::filesystem;

TEST(PickDialogContextTest, SplitsAPathIntoWhereThePickerStartsAndWhatItFilters) {
    testing_support::TempFolder folder;
    const std::string base = str::path_to_utf8(folder.path());
    // The part after the last separator becomes the file name, unless the whole path is an
    // existing folder. Only a name with a wildcard becomes a filter, and the patterns that match
    // everything, * and *.*, give none. The last case shows that the folder need not exist.
    const struct {
        std::string path;
        fs::path folder;
        std::string fileName;
        std::optional<std::string> filter;
    } cases[] = {
        {base + "\\*.txt", folder.path(), "*.txt", "*.txt"},
        {"notes.txt", L"./", "notes.txt", std::nullopt},
        {base, folder.path(), "", std::nullopt},
        {base + "\\*", folder.path(), "*", std::nullopt},
        {base + "\\*.*", folder.path(), "*.*", std::nullopt},
        {base + "\\missing\\a?.log", folder.path() / L"missing", "a?.log", "a?.log"},
    };
    for (const auto& c : cases) {
        PickDialogContext context;
        context.setPath(c.path);
        EXPECT_EQ(context.folder(), c.folder) << c.path;
        EXPECT_EQ(context.fileName(), c.fileName) << c.path;
        EXPECT_EQ(context.filterPattern(), c.filter) << c.path;
    }
}

constexpr uint16_t kProbeTemplate = 900;
constexpr int kCombo = 103;
constexpr int kStatusText = 105;

// Declared ahead so that the alias exists when the class names its own window procedure and live
// pointer.
class PickerHost;
using PickerHostClass = DialogClass<PickerHost>;

// The probe template with only its combo box and status text bound.
class PickerHost : public Dialog {
public:
    explicit PickerHost(HistoryList& list)
        : Dialog(kProbeTemplate, nullptr, &PickerHostClass::procedure), combo(*this, kCombo, list, status) {
        PickerHostClass::live() = this;
    }
    ~PickerHost() override {
        // Destroys the window while the combo box and status members still exist and the live
        // pointer is still set, so messages sent during destruction find both in place.
        if (created())
            DestroyWindow(hwnd());
        PickerHostClass::live() = nullptr;
    }
    int onInitDialog() override {
        // Has to wait until the dialog is being initialised, since the constructor runs before any
        // control exists.
        combo.init();
        return 1;
    }
    // Must stay declared before the combo box: members are built in declaration order, and the
    // combo box is handed this one.
    EditText status{*this, kStatusText};
    FileComboBoxItem combo;
};

// Waits on another thread for the picker's window, found by its title, and acts on it.
class PickerDriver {
public:
    // Wine's folder picker keeps its own title "Select Folder" whatever it is
    // given; under Wine that title finds it too, and foundByWineTitle says so.
    PickerDriver(std::wstring title, std::function<void(HWND)> action)
        : thread_([this, title = std::move(title), action = std::move(action)] {
              const auto until = std::chrono::steady_clock::now() + kPickerWait;
              while (std::chrono::steady_clock::now() < until) {
                  // FindWindowW looks at top-level windows across the whole desktop, so each
                  // picker in these tests is given a title of its own.
                  HWND picker = FindWindowW(nullptr, title.c_str());
                  if (picker == nullptr && testing_support::running_under_wine()) {
                      picker = FindWindowW(nullptr, kWineFolderPickerTitle);
                      foundByWineTitle = picker != nullptr;
                  }
                  if (picker != nullptr) {
                      found = true;
                      // Let the picker finish filling itself before it is answered.
                      Sleep(kSettleMs);
                      // Runs on the driver's thread while the test's thread sits in the picker's
                      // loop, so an action may only touch what outlives that loop.
                      action(picker);
                      // A picker that did not take the answer is cancelled, so the test goes on.
                      for (DWORD waited = 0; IsWindow(picker) && waited < kAnswerWaitMs; waited += kLookMs)
                          Sleep(kLookMs);
                      if (IsWindow(picker)) {
                          ignoredAnswer = true;
                          PostMessageW(picker, WM_COMMAND, IDCANCEL, 0);
                      }
                      return;
                  }
                  Sleep(kLookMs);
              }
          }) {}
    // Joining here means the thread is gone before the locals its action refers to. If no picker
    // ever appears, this can take the full 30 seconds.
    ~PickerDriver() { thread_.join(); }

    static constexpr std::chrono::seconds kPickerWait{30};
    static constexpr DWORD kSettleMs = 300;
    static constexpr DWORD kLookMs = 20;
    // Looking every 20 ms, this allows about 250 looks before the picker counts as having ignored
    // its answer.
    static constexpr DWORD kAnswerWaitMs = 5000;
    static constexpr wchar_t kWineFolderPickerTitle[] = L"Select Folder";

    // The thread sets these flags before it sends the answer or the cancel that closes the picker.
    // A test can therefore read them as soon as the browse call returns, without joining first.
    std::atomic<bool> found{false};
    std::atomic<bool> foundByWineTitle{false};
    std::atomic<bool> ignoredAnswer{false};

private:
    // Must stay the last member: the thread starts as soon as it is built and writes the flags
    // above, which have to be initialised by then.
    std::thread thread_;
};

void note_title_skipped(const PickerDriver& driver) {
    if (driver.foundByWineTitle)
        std::printf("note: the folder picker's title is not checked: Wine's shows \"Select Folder\" instead\n");
}

class ShellFileDialogTest : public testing::Test {
protected:
    void SetUp() override {
        // Set before the window is created, so that the combo box finds it when it initialises.
        // The file itself is never written; only its folder exists.
        list_.current = str::path_to_utf8(folder_.path() / L"start.txt");
        host_ = std::make_unique<PickerHost>(list_);
        ASSERT_NE(host_->createModeless(), nullptr);
        ShowWindow(host_->hwnd(), SW_SHOW);
    }
    // Takes the dialog down while the history list and the COM apartment it uses are still alive.
    void TearDown() override { host_.reset(); }

    // Declared first, so it is destroyed last, after everything that may still need COM.
    ComApartment com_;
    testing_support::TempFolder folder_;
    HistoryList list_{"Left", 30};
    std::unique_ptr<PickerHost> host_;
};

TEST_F(ShellFileDialogTest, ACancelledPickerChangesNothingAndShowsNoBox) {
    const std::string before = host_->getItemText(kCombo);
    {
        // The driver has to be running before the browse call, which blocks until the picker
        // closes. The inner scope joins its thread before the next driver starts.
        PickerDriver driver(L"Pick Cancelled", [](HWND picker) { PostMessageW(picker, WM_COMMAND, IDCANCEL, 0); });
        host_->combo.browseFile("Pick Cancelled");
        EXPECT_TRUE(driver.found);
    }
    EXPECT_EQ(host_->getItemText(kCombo), before);
    {
        PickerDriver driver(L"Folder Cancelled", [](HWND picker) { PostMessageW(picker, WM_COMMAND, IDCANCEL, 0); });
        host_->combo.browseFolder("Folder Cancelled");
        EXPECT_TRUE(driver.found);
        note_title_skipped(driver);
    }
    EXPECT_EQ(host_->getItemText(kCombo), before);
}

// Types a path into the picker's file name field and presses OK.
void accept_path(HWND picker, const std::wstring& path) {
    // Carries the result out through the LPARAM, because a lambda with captures cannot be passed
    // as a Windows callback.
    struct Search {
        HWND edit = nullptr;
    } search;
    // Nested children are visited too, at any depth. Returning FALSE stops at the first visible
    // edit field, which is taken for the file name field.
    EnumChildWindows(
        picker,
        [](HWND child, LPARAM found) -> BOOL {
            wchar_t className[32] = {};
            GetClassNameW(child, className, 32);
            if (_wcsicmp(className, L"Edit") != 0 || !IsWindowVisible(child))
                return TRUE;
            reinterpret_cast<Search*>(found)->edit = child;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (search.edit != nullptr)
        SendMessageW(search.edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
    // Posted, not sent, so the driver's thread does not wait inside the picker and can go on to
    // time its reaction.
    PostMessageW(picker, WM_COMMAND, IDOK, 0);
}

TEST_F(ShellFileDialogTest, AChosenFolderGivesATextEndingInASeparator) {
    const fs::path chosen = folder_.path() / L"chosen";
    fs::create_directory(chosen);
    {
        PickerDriver driver(L"Folder Chosen", [&](HWND picker) { accept_path(picker, chosen.wstring()); });
        host_->combo.browseFolder("Folder Chosen");
        EXPECT_TRUE(driver.found);
        note_title_skipped(driver);
        // The skip applies only under Wine; elsewhere an ignored answer goes on to the checks
        // below and fails them.
        if (driver.ignoredAnswer && testing_support::running_under_wine())
            GTEST_SKIP() << "Wine's folder picker took no folder typed into it";
    }
    const std::string text = host_->getItemText(kCombo);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\\');
    // The trailing separator makes parent_path return the chosen folder itself. Without it the
    // result would be the folder one level up.
    EXPECT_EQ(fs::path(str::to_utf16(text)).parent_path(), chosen) << text;
    EXPECT_EQ(list_.current, text);
    EXPECT_TRUE(host_->combo.checkFolder());
    // A folder that passes the check leaves a single space in the status field, not an empty text.
    EXPECT_EQ(host_->getItemText(kStatusText), " ");
}

TEST_F(ShellFileDialogTest, AChosenFileGivesItsFullPathThroughAPickerFilteredByThePattern) {
    const fs::path notes = folder_.path() / L"notes.txt";
    testing_support::write_file(notes, "x");
    host_->combo.setText(str::path_to_utf8(folder_.path() / L"*.txt"));
    // The pattern must have reached the picker's context before browsing, or the filtered picker
    // would not be exercised at all.
    ASSERT_EQ(host_->combo.context().filterPattern(), "*.txt");
    {
        PickerDriver driver(L"File Chosen", [&](HWND picker) { accept_path(picker, notes.wstring()); });
        host_->combo.browseFile("File Chosen");
        EXPECT_TRUE(driver.found);
        if (driver.ignoredAnswer && testing_support::running_under_wine())
            GTEST_SKIP() << "Wine's file picker took no file typed into it";
    }
    EXPECT_EQ(host_->getItemText(kCombo), str::path_to_utf8(notes));
    // The choice replaces the context as well: the folder stays, and notes.txt takes the place of
    // the pattern.
    EXPECT_EQ(host_->combo.context().folder(), folder_.path());
    EXPECT_EQ(host_->combo.context().fileName(), "notes.txt");
}

TEST_F(ShellFileDialogTest, APathWhoseFolderIsMissingFailsTheCheckAndSaysWhy) {
    host_->combo.setText(str::path_to_utf8(folder_.path() / L"gone" / L"a.txt"));
    EXPECT_FALSE(host_->combo.checkFolder());
    // The message names the missing folder, not the file inside it.
    EXPECT_EQ(host_->getItemText(kStatusText), "invalid path: " + str::path_to_utf8(folder_.path() / L"gone"));
}

// Each picker button of the selection dialog asks for its own side under its
// own title and puts the choice into that side's field only.
TEST(SelectionDialogPickers, EachButtonFillsItsOwnSidesField) {
    using D = FileOpenDialog;
    ComApartment com;
    testing_support::TempFolder folder;
    const fs::path chosenFolder = folder.path() / L"chosen";
    fs::create_directory(chosenFolder);
    const fs::path chosenFile = chosenFolder / L"notes.txt";
    testing_support::write_file(chosenFile, "x");
    const struct {
        int button;
        const wchar_t* title;
        int field;
        int otherField;
        bool pickFolder;
    } cases[] = {
        {D::kLeftFilePickId, L"Select Left File", D::kLeftPathId, D::kRightPathId, false},
        {D::kRightFilePickId, L"Select Right File", D::kRightPathId, D::kLeftPathId, false},
        {D::kLeftFolderPickId, L"Select Left Directory", D::kLeftPathId, D::kRightPathId, true},
        {D::kRightFolderPickId, L"Select Right Directory", D::kRightPathId, D::kLeftPathId, true},
    };
    for (const auto& c : cases) {
        HistoryList left{"Left", 30}, right{"Right", 30}, leftX{"LeftX", 30}, rightX{"RightX", 30};
        HistoryList presets{"Preset", 20};
        // Both fields start with the same known path, so a choice that landed in the wrong field
        // would show up there.
        left.current = str::path_to_utf8(folder.path());
        right.current = str::path_to_utf8(folder.path());
        std::string field, otherField;
        bool found = false, ignored = false;
        FileOpenDialog dialog(nullptr, left, right, leftX, rightX, presets);
        // Two loops are nested here: the script's step runs in the dialog's loop, and its click
        // returns only after the picker, answered from the driver's thread, has closed.
        dialog_testing::ModalScript script(
            {{dialog_testing::shown_dialog<DialogClass<FileOpenDialog>>(), [&](HWND window) {
                  {
                      const fs::path& chosen = c.pickFolder ? chosenFolder : chosenFile;
                      PickerDriver driver(c.title, [&](HWND picker) { accept_path(picker, chosen.wstring()); });
                      dialog_testing::click(window, c.button);
                      found = driver.found;
                      ignored = driver.ignoredAnswer;
                      note_title_skipped(driver);
                  }
                  // Read after the picker has closed but before Cancel, while the dialog's
                  // controls still exist.
                  field = dialog_testing::text_of(window, c.field);
                  otherField = dialog_testing::text_of(window, c.otherField);
                  dialog_testing::click(window, IDCANCEL);
              }}});
        EXPECT_EQ(dialog.openModal(), 0);
        EXPECT_TRUE(script.finished());
        EXPECT_TRUE(found) << c.button;
        EXPECT_EQ(otherField, str::path_to_utf8(folder.path())) << c.button;
        // The other field, the title and the dialog's result have been checked by now; only the
        // chosen path itself is passed over.
        if (ignored && testing_support::running_under_wine()) {
            std::printf("note: button %d not checked: Wine's picker took no path typed into it\n", c.button);
            continue;
        }
        // A folder comes back with a separator at its end, so its parent path is compared, while a
        // file must match exactly.
        if (c.pickFolder)
            EXPECT_EQ(fs::path(str::to_utf16(field)).parent_path(), chosenFolder) << field;
        else
            EXPECT_EQ(field, str::path_to_utf8(chosenFile));
    }
}

}  // namespace
