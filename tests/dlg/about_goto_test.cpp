// The about box with its notices button, and the go-to-line dialog.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "dlg/about_box_dialog.h"
#include "dlg/goto_line_dialog.h"
#include "dlg/modal_script.h"
#include "gui/message_box.h"
#include "support/launch_recorder.h"
#include "support/temp_folder.h"
#include "util/shell_launch.h"
#include "util/str.h"
#include "util/win_error.h"

namespace {

using dialog_testing::click;
using dialog_testing::ModalScript;
using dialog_testing::text_of;
using dialog_testing::type_into;

// A step of a ModalScript pairs one of these finders with an action, and the action receives the
// dialog's window handle.
const auto shown_about = dialog_testing::shown_dialog<DialogClass<AboutBoxDialog>>();
const auto shown_goto = dialog_testing::shown_dialog<DialogClass<GotoLineDialog>>();

// Owns copies of the strings: the answerer gets string views, which need not outlive its call.
struct Box {
    std::string text;
    std::string caption;
    UINT type;
};

// Other tests' windows share the display and can take activation away from the dialog, which
// then has no focus at all; activated again, a dialog gives the focus back to the control that held it.
bool line_box_has_focus(HWND window) {
    constexpr int kActivationAttempts = 3;
    const HWND line_box = GetDlgItem(window, GotoLineDialog::kLineId);
    for (int attempt = 0; attempt < kActivationAttempts; ++attempt) {
        if (GetFocus() == line_box)
            return true;
        // Focus on some other control is a real result and ends the check at once. A null focus is
        // what leads to another activation.
        if (GetFocus() != nullptr)
            return false;
        SetActiveWindow(window);
    }
    // Checks once more after the last activation, so three attempts give up to four looks at the
    // focus.
    return GetFocus() == line_box;
}

TEST(GotoLineDialogTest, TypedTextGivesTheLine) {
    struct Case {
        const char* typed;
        int32_t line;
    };
    // Text without leading digits gives 0, and so does a negative number. A leading space is
    // skipped, digits count up to the first other character ("17abc" gives 17), and a value beyond
    // 32 bits stops at 2147483647 instead of wrapping.
    for (const Case& c : {Case{"", 0}, Case{"0", 0}, Case{"abc", 0}, Case{"-5", 0}, Case{" 42", 42},
                          Case{"99999999999", 2147483647}, Case{"17abc", 17}}) {
        SCOPED_TRACE(c.typed);
        // A new dialog for each case, so a line left by the previous text cannot pass for this
        // one's result.
        GotoLineDialog dialog(nullptr);
        bool focused = false;
        // The script has to exist before openModal, which does not return until the dialog has
        // closed.
        ModalScript script({{shown_goto, [&](HWND window) {
                                 focused = line_box_has_focus(window);
                                 // The template takes digits only: set the text directly.
                                 SetDlgItemTextW(window, GotoLineDialog::kLineId, str::to_utf16(c.typed).c_str());
                                 click(window, IDOK);
                             }}});
        EXPECT_EQ(dialog.openModal(), IDOK);
        EXPECT_TRUE(script.finished());
        EXPECT_TRUE(focused);
        EXPECT_EQ(dialog.line, c.line);
    }
    // After Cancel the typed 12 must not reach the member: line keeps its initial 0.
    GotoLineDialog cancelled(nullptr);
    ModalScript script({{shown_goto, [](HWND window) {
                             SetDlgItemTextW(window, GotoLineDialog::kLineId, L"12");
                             click(window, IDCANCEL);
                         }}});
    EXPECT_EQ(cancelled.openModal(), IDCANCEL);
    EXPECT_EQ(cancelled.line, 0);
}

TEST(AboutBoxTest, ShowsTheBuildConstants) {
    AboutBoxDialog dialog(nullptr);
    std::string name, version, legal, build;
    ModalScript script({{shown_about, [&](HWND window) {
                             // The texts are copied out while the dialog is open, because its
                             // controls are gone once openModal returns.
                             name = text_of(window, AboutBoxDialog::kNameId);
                             version = text_of(window, AboutBoxDialog::kVersionId);
                             legal = text_of(window, AboutBoxDialog::kLegalId);
                             build = text_of(window, AboutBoxDialog::kBuildId);
                             // No Cancel: Escape does not close it, Ok does.
                             SendMessageW(window, WM_COMMAND, IDCANCEL, 0);
                             click(window, IDOK);
                         }}});
    // The result 1 is IDOK, so it was the Ok click that ended the dialog and not the IDCANCEL
    // command sent before it.
    EXPECT_EQ(dialog.openModal(), 1);
    EXPECT_EQ(name, "Corvanta (formerly Norvo32)");
    EXPECT_EQ(version, std::string("Version ") + CORVANTA_VERSION);
    // regex_match has to cover the whole text, so extra words fail too. The last two digits of the
    // closing year are left open, as they depend on the build.
    EXPECT_TRUE(
        std::regex_match(legal, std::regex("Copyright \\(C\\) 2009-20[0-9][0-9] Tallowen\nAll rights reserved\\.")))
        << legal;
    // Eight lowercase hex digits and a non-empty text in parentheses, then on a second line a
    // date, a time and a signed four-digit offset. The values change with the build, so the form
    // is what gets tested.
    EXPECT_TRUE(std::regex_match(
        build,
        std::regex(
            "Build [0-9a-f]{8} \\([^)]+\\)\n[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [+-][0-9]{4}")))
        << build;
}

// Replaces the shell launcher and the message box answerer with recorders, so that pressing the
// notices button starts no program and waits for no user. A test sets result_, calls pressNotices
// and then reads launched_ and boxes_.
class NoticesTest : public testing::Test {
protected:
    void SetUp() override {
        // result_ is read at the time of the launch, so a test can change it between two presses
        // without installing the launcher again.
        previousLauncher_ = win::set_shell_launcher([this](const win::ShellLaunch& request) {
            launched_.push_back(request.file);
            return result_;
        });
        previousAnswerer_ =
            win::set_message_box_answerer([this](HWND, std::string_view text, std::string_view caption, UINT type) {
                boxes_.push_back({std::string(text), std::string(caption), type});
                return IDOK;
            });
    }
    void TearDown() override {
        // Both recorders hold this pointer, so they must be gone before the fixture is destroyed.
        // The previous functions are put back for the tests that follow.
        win::set_shell_launcher(std::move(previousLauncher_));
        win::set_message_box_answerer(std::move(previousAnswerer_));
    }

    // Opens a new dialog for each press and points it at the temporary folder before it is shown.
    // The button leaves the dialog open, hence the Ok click after it.
    void pressNotices() {
        AboutBoxDialog dialog(nullptr);
        dialog.noticesFolder = folder_.path();
        ModalScript script({{shown_about, [](HWND window) {
                                 click(window, AboutBoxDialog::kNoticesButtonId);
                                 click(window, IDOK);
                             }}});
        EXPECT_EQ(dialog.openModal(), 1);
    }

    testing_support::TempFolder folder_;
    std::vector<std::wstring> launched_;
    std::vector<Box> boxes_;
    // ShellExecute reports success with a value above 32, so 42 stands for a successful launch
    // until a test sets an error code.
    INT_PTR result_ = 42;
    win::ShellLauncher previousLauncher_;
    win::MessageBoxAnswerer previousAnswerer_;
};

TEST_F(NoticesTest, MissingFileSaysSoAndOpensNothing) {
    pressNotices();
    EXPECT_TRUE(launched_.empty());
    // Asserted, not just expected: the lines below index the first box.
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text,
              "THIRD-PARTY-NOTICES.txt was not found next to the program file.\n"
              "Installed versions ship it alongside Corvanta.exe.");
    EXPECT_EQ(boxes_[0].caption, "Third-Party Notices");
    EXPECT_EQ(boxes_[0].type, static_cast<UINT>(MB_ICONINFORMATION));
}

TEST_F(NoticesTest, PresentFileIsHandedToTheShellAndAFailureIsReported) {
    // The temporary stream is destroyed at the end of this statement, so the file is written and
    // closed before the dialog looks for it.
    std::ofstream(folder_.path() / kThirdPartyNoticesName) << "notices\n";
    pressNotices();
    ASSERT_EQ(launched_.size(), 1u);
    EXPECT_EQ(launched_[0], (folder_.path() / kThirdPartyNoticesName).wstring());
    EXPECT_TRUE(boxes_.empty());

    // The box says why, in the system's words for the shell's code.
    const struct {
        INT_PTR result;
        DWORD error;
    } failures[] = {
        {SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION},
        {SE_ERR_ACCESSDENIED, ERROR_ACCESS_DENIED},
        {SE_ERR_SHARE, ERROR_SHARING_VIOLATION},
    };
    for (const auto& failure : failures) {
        // Cleared so that box 0 belongs to this failure.
        boxes_.clear();
        result_ = failure.result;
        pressNotices();
        ASSERT_EQ(boxes_.size(), 1u);
        const std::string reason = WinError::fromCode(failure.error).message;
        // With an empty reason the comparison below would still pass, though the box explained
        // nothing.
        EXPECT_FALSE(reason.empty());
        EXPECT_EQ(boxes_[0].text, "Could not open THIRD-PARTY-NOTICES.txt.\n\n" + reason) << failure.result;
        EXPECT_EQ(boxes_[0].type, static_cast<UINT>(MB_ICONWARNING));
    }
}

// The program each extension names in the classes root, as the shell reads
// it: "(none)" for no key and for a key that names none.
std::wstring program_of(const wchar_t* extension) {
    std::vector<wchar_t> value(512);
    // RegQueryValueW counts in bytes, not characters: 512 wide characters are 1024 bytes.
    LONG bytes = static_cast<LONG>(value.size() * sizeof(wchar_t));
    const std::wstring subkey = std::wstring(L"Software\\Classes\\") + extension;
    // A key without a default value can succeed with an empty string, so the first character is
    // tested as well as the return code.
    if (RegQueryValueW(HKEY_LOCAL_MACHINE, subkey.c_str(), value.data(), &bytes) != ERROR_SUCCESS ||
        value[0] == L'\0')
        return L"(none)";
    return value.data();
}

// The tests' prefix is ./run.sh's too: once the recorder is no longer
// wanted, .txt and the others open with what they did before.
TEST(NoticesShellTest, TheRecorderGivesTheExtensionsBackTheirPrograms) {
    std::vector<std::wstring> before;
    for (const wchar_t* extension : testing_support::kRecordedExtensions)
        before.push_back(program_of(extension));
    {
        // The inner block sets the registration's lifetime: its destructor runs at the closing
        // brace, before the programs are read again.
        const testing_support::LaunchRecorderRegistration recorder(CORVANTA_LAUNCH_RECORDER);
        ASSERT_TRUE(recorder.registered());
        // Registered twice, as a run killed before it unregistered leaves it.
        ASSERT_TRUE(testing_support::register_launch_recorder(CORVANTA_LAUNCH_RECORDER));
        for (const wchar_t* extension : testing_support::kRecordedExtensions)
            EXPECT_EQ(program_of(extension), L"CorvantaTests.LaunchRecorder") << str::to_utf8(extension);
    }
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(program_of(testing_support::kRecordedExtensions[i]), before[i])
            << str::to_utf8(testing_support::kRecordedExtensions[i]);
    // The recorder's own key has to be gone too. The open is expected to fail, so there is no
    // handle to close.
    HKEY progId = nullptr;
    EXPECT_EQ(
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Classes\\CorvantaTests.LaunchRecorder", 0, KEY_READ, &progId),
        ERROR_FILE_NOT_FOUND);
}

// Through the real shell: the recorder registered for .txt receives the path.
TEST(NoticesShellTest, TheRegisteredProgramReceivesTheNoticesPath) {
    const testing_support::LaunchRecorderRegistration recorder(CORVANTA_LAUNCH_RECORDER);
    ASSERT_TRUE(recorder.registered());
    testing_support::TempFolder folder;
    std::ofstream(folder.path() / kThirdPartyNoticesName) << "notices\n";
    testing_support::LaunchRecord record;
    AboutBoxDialog dialog(nullptr);
    dialog.noticesFolder = folder.path();
    ModalScript script({{shown_about, [](HWND window) {
                             click(window, AboutBoxDialog::kNoticesButtonId);
                             click(window, IDOK);
                         }}});
    EXPECT_EQ(dialog.openModal(), 1);
    // The recorder runs as a process of its own and may write after the dialog has closed, so the
    // test waits for its line.
    const std::vector<std::string> lines = record.waitForLines(1);
    ASSERT_EQ(lines.size(), 1u);
    // A search and not an equality, so the recorded line may hold more than the path.
    EXPECT_NE(lines[0].find(str::path_to_utf8(folder.path() / kThirdPartyNoticesName)), std::string::npos) << lines[0];
}

}  // namespace
