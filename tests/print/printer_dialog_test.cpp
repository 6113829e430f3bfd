// The Print dialog's "Printer..." and "..." buttons, driven from the
// dialog's own loop; the system's print set-up answered through the print
// dialog seam as the system answers it. The prefix has no printer.
#include "print/printer_dialog.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "compare/item_selection.h"
#include "dlg/modal_script.h"
#include "app/main_window/main_window.h"
#include "app/main_window/main_window_fixture.h"
#include "settings/norvo_options.h"
#include "print/printer.h"
#include "support/print_dialog_blocks.h"
#include "support/temp_folder.h"

namespace {

using dialog_testing::click;
using dialog_testing::ModalScript;
using dialog_testing::ScriptStep;
using dialog_testing::text_of;
using P = PrinterDialog;

// Opens the real modal dialog over a main window with a finished comparison and clicks its buttons
// from inside. openModal does not return until the dialog closes, so a test passes run() a
// function; a ModalScript calls it once the condition held here finds the dialog, and run() then
// clicks Cancel. Results are read in three places: the controls while the dialog is open, the
// settings in options_, and the INI file, compared with its text from before. The set-up call is
// replaced for all printers, so a test puts the previous one back.
const auto shown = dialog_testing::shown_dialog<DialogClass<PrinterDialog>>();

// The mode can be read only while the block is locked. A block that cannot be locked gives 0,
// which is neither portrait (1) nor landscape (2).
short orientation_of(HGLOBAL block) {
    const auto* mode = static_cast<const DEVMODEW*>(GlobalLock(block));
    const short orientation = mode != nullptr ? mode->dmOrientation : 0;
    GlobalUnlock(block);
    return orientation;
}

class PrinterDialogTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        testing_support::write_file(folder_.path() / L"a.txt", "one\r\n");
        testing_support::write_file(folder_.path() / L"b.txt", "two\r\n");
        window_ = std::make_unique<MainWindow>(GetModuleHandleW(nullptr), SW_HIDE, *options_);
        window_->openStartPaths(folder_.file("a.txt"), folder_.file("b.txt"));
        ASSERT_EQ(window_->compareCurrent(), 0);
        // Writes the settings out first, so that the file the tests read beforehand holds them and
        // any later difference comes from the dialog.
        options_->writeProfileInfo();
    }

    // Opens the Print dialog on the printer and runs the act in it; Cancel
    // closes it afterwards.
    void run(Printer& printer, const std::function<void(HWND)>& act) {
        std::vector<ScriptStep> steps;
        // The step refers to act and not to a copy, which holds because openModal returns before
        // run() does.
        steps.push_back({shown, [&](HWND dialog) {
                             act(dialog);
                             click(dialog, IDCANCEL);
                         }});
        // Must exist before openModal, as nothing after that call runs until the dialog is closed.
        ModalScript script(std::move(steps));
        PrinterDialog dialog(window_->printOwner(), window_->currentSelection(), printer);
        dialog.openModal();
        // Without this, a dialog that never came up would leave the act unrun and go unnoticed.
        EXPECT_TRUE(script.finished());
    }

    std::unique_ptr<MainWindow> window_;
};

// "Printer...": the set-up dialog gets the orientation chosen in the dialog,
// its choice is stored and shown; cancelled, nothing is stored.
TEST_F(PrinterDialogTest, PrinterSetUpTakesTheChosenOrientationAndStoresOnlyAConfirmedChoice) {
    for (const bool confirm : {true, false}) {
        SCOPED_TRACE(confirm ? "OK" : "Cancel");
        Printer printer(printerStore());
        printer.loadSettings();
        printer.working().printerName = "Old Printer";
        // Starts as portrait, so a landscape seen by the set-up call can only come from the click.
        printer.dialogRecord().hDevMode = testing_support::make_dev_mode(L"Old Printer", DMORIENT_PORTRAIT, DMPAPER_A4);
        const std::string before = testing_support::read_file(options_->iniPath);
        // Plain values copied during the call, since the block they come from is freed before the
        // test looks at them.
        struct Seen {
            DWORD flags = 0;
            HWND owner = nullptr;
            short orientation = 0;
        };
        std::vector<Seen> seen;
        auto previous = Printer::setPrintDialogCall([&](PRINTDLGW& request) {
            seen.push_back({request.Flags, request.hwndOwner, orientation_of(request.hDevMode)});
            if (!confirm)
                return FALSE;
            // The answer comes in a new block, so the one passed in is freed here and the
            // printer's record ends up with the new handle.
            GlobalFree(request.hDevMode);
            // Portrait again, against the landscape clicked before, to show that the set-up's
            // answer wins.
            request.hDevMode = testing_support::make_dev_mode(L"Setup Printer", DMORIENT_PORTRAIT, DMPAPER_LETTER);
            request.hDevNames = testing_support::make_dev_names(L"winspool", L"Setup Printer", L"LPT2:");
            return TRUE;
        });
        HWND shownDialog = nullptr;
        bool portrait = false, landscape = false;
        run(printer, [&](HWND dialog) {
            shownDialog = dialog;
            click(dialog, P::kLandscapeId);
            click(dialog, P::kSetupId);
            // The buttons are read inside the act, because the controls are gone once the dialog
            // is closed.
            portrait = IsDlgButtonChecked(dialog, P::kPortraitId) == BST_CHECKED;
            landscape = IsDlgButtonChecked(dialog, P::kLandscapeId) == BST_CHECKED;
        });
        Printer::setPrintDialogCall(previous);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_NE(seen[0].flags & PD_PRINTSETUP, 0u);
        // The flag belongs to the one request; left in the record it would turn the next print
        // dialog into a set-up dialog.
        EXPECT_EQ(printer.dialogRecord().Flags & PD_PRINTSETUP, 0u);
        EXPECT_EQ(seen[0].owner, shownDialog);
        EXPECT_EQ(seen[0].orientation, DMORIENT_LANDSCAPE);
        const std::string ini = testing_support::read_file(options_->iniPath);
        // run() leaves the dialog by Cancel, so these values were stored when the set-up was
        // confirmed, not when the dialog closed.
        if (confirm) {
            EXPECT_TRUE(portrait);
            EXPECT_FALSE(landscape);
            EXPECT_EQ(options_->printer.printerName, "Setup Printer");
            EXPECT_EQ(options_->printer.portName, "LPT2:");
            EXPECT_EQ(options_->printer.orientation, DMORIENT_PORTRAIT);
            EXPECT_EQ(options_->printer.paperSize, DMPAPER_LETTER);
            EXPECT_NE(ini.find("PrinterName=Setup Printer"), std::string::npos) << ini;
            // DMPAPER_LETTER is 1.
            EXPECT_NE(ini.find("PaperSize=1"), std::string::npos) << ini;
        } else {
            EXPECT_FALSE(portrait);
            // After a cancelled set-up the clicked landscape stays in the dialog, although nothing
            // is stored.
            EXPECT_TRUE(landscape);
            EXPECT_EQ(ini, before);
        }
    }
}

// "..." without a printer context: no font dialog, the field and the settings
// stay as they were.
TEST_F(PrinterDialogTest, TheFontButtonWithoutAPrinterChangesNothing) {
    Printer printer(printerStore());
    printer.loadSettings();
    const std::string before = testing_support::read_file(options_->iniPath);
    std::string field, after;
    run(printer, [&](HWND dialog) {
        // Read before and after the click within one opening of the dialog, so a change of the
        // field alone would show even if nothing were stored.
        field = text_of(dialog, P::kFontId);
        click(dialog, P::kChooseFontId);
        after = text_of(dialog, P::kFontId);
    });
    EXPECT_EQ(field, "Courier New");
    EXPECT_EQ(after, field);
    EXPECT_EQ(testing_support::read_file(options_->iniPath), before);
}

}  // namespace
