// The printer in a prefix without any printer: the device blocks it builds,
// the print dialog's page range, the default printer taken from the dialog,
// and the Print command's plain answer when there is no printer at all.
#include "print/printer.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "gui/message_box.h"
#include "app/main_window/main_window.h"
#include "app/main_window/main_window_fixture.h"
#include "settings/norvo_options.h"
#include "support/print_dialog_blocks.h"
#include "support/temp_folder.h"
#include "util/str.h"

namespace {

// Tests Printer by itself and then the Print command that uses it. The print dialog and message
// boxes are replaced by functions that record what they are given and answer at once; both
// replacements are global and refer to locals of the test, so each test puts the previous one back
// before it ends. The result of a call is checked in the settings and in the INI file, whose text
// is compared with a copy taken earlier where nothing may be stored.
class PrinterTest : public MainWindowFixture {};

// Offsets in DEVNAMES count characters, not bytes, so the pointer is cast before the offset is
// added. The name is read up to its null.
std::wstring chars_at(const DEVNAMES* names, WORD offset) {
    return reinterpret_cast<const wchar_t*>(names) + offset;
}

TEST_F(PrinterTest, DevNamesHoldTheThreeNamesAfterTheirOffsets) {
    Printer printer(printerStore());
    printer.working().driverName = "winspool";
    printer.working().printerName = "P";
    printer.working().portName = "LPT1:";
    HGLOBAL block = printer.buildDevNames();
    ASSERT_NE(block, nullptr);
    // The four WORDs take 8 bytes, or 4 characters. "winspool" and its null take 9, so the device
    // starts at 13; "P" takes 2, so the port starts at 15; "LPT1:" takes 6 and ends at 21
    // characters, 42 bytes.
    EXPECT_EQ(GlobalSize(block), 42u);
    const auto* names = static_cast<const DEVNAMES*>(GlobalLock(block));
    EXPECT_EQ(names->wDriverOffset, 4);
    EXPECT_EQ(names->wDeviceOffset, 13);
    EXPECT_EQ(names->wOutputOffset, 15);
    EXPECT_EQ(names->wDefault, 0);
    EXPECT_EQ(chars_at(names, 4), L"winspool");
    EXPECT_EQ(chars_at(names, 13), L"P");
    EXPECT_EQ(chars_at(names, 15), L"LPT1:");
    // The block belongs to the caller, who unlocks and then frees it.
    GlobalUnlock(block);
    GlobalFree(block);
}

TEST_F(PrinterTest, NoPrinterNameBuildsNoBlocksAndNoDeviceContext) {
    // The settings name no printer, and each call has to answer with null or false instead of
    // failing.
    Printer printer(printerStore());
    EXPECT_EQ(printer.buildDevMode(nullptr), nullptr);
    EXPECT_EQ(printer.buildDevNames(), nullptr);
    EXPECT_FALSE(printer.hasDevice());
    EXPECT_EQ(printer.createDC(), nullptr);
    EXPECT_FALSE(printer.chooseFont(nullptr));
}

TEST_F(PrinterTest, WithoutAnyPrinterPrepareSaysSoAndStoresNothing) {
    // A remembered printer that no longer exists must survive a failed prepare, in memory and in
    // the file, so that the user's choice is not lost.
    options_->printer.printerName = "Gone Printer";
    options_->printer.orientation = 2;
    options_->writeProfileInfo();
    const std::string before = testing_support::read_file(options_->iniPath);
    Printer printer(printerStore());
    EXPECT_FALSE(printer.prepare(nullptr));
    EXPECT_FALSE(printer.hasDevice());
    EXPECT_EQ(testing_support::read_file(options_->iniPath), before);
    EXPECT_EQ(options_->printer.printerName, "Gone Printer");
}

TEST_F(PrinterTest, TheDefaultPrinterFromTheDialogIsStoredInTheSettings) {
    std::vector<DWORD> flags;
    auto previous = Printer::setPrintDialogCall([&flags](PRINTDLGW& request) {
        flags.push_back(request.Flags);
        // The name here differs from the one in the names block, so the check below shows that the
        // setting is taken from DEVNAMES.
        request.hDevMode = testing_support::make_dev_mode(L"Default Printer", DMORIENT_LANDSCAPE, DMPAPER_A4);
        request.hDevNames = testing_support::make_dev_names(L"wineps.drv", L"Default \u00e9 Printer", L"LPT1:");
        return TRUE;
    });
    {
        Printer printer(printerStore());
        // The named device does not exist: no context to measure, but the
        // names are taken.
        EXPECT_TRUE(printer.prepare(nullptr));
        EXPECT_TRUE(printer.hasDevice());
    }
    Printer::setPrintDialogCall(previous);
    ASSERT_EQ(flags.size(), 1u);
    // With PD_RETURNDEFAULT the system fills in the default printer without showing a dialog.
    EXPECT_NE(flags[0] & PD_RETURNDEFAULT, 0u);
    // The two escaped bytes are the UTF-8 form of U+00E9 in the wide name above.
    EXPECT_EQ(options_->printer.printerName, "Default \xC3\xA9 Printer");
    EXPECT_EQ(options_->printer.driverName, "wineps.drv");
    EXPECT_EQ(options_->printer.portName, "LPT1:");
    EXPECT_EQ(options_->printer.orientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(options_->printer.paperSize, DMPAPER_A4);
    const std::string ini = testing_support::read_file(options_->iniPath);
    EXPECT_NE(ini.find("PortName=LPT1:"), std::string::npos) << ini;
}

TEST_F(PrinterTest, ThePrintDialogOffersAtMost65535PagesAndGivesTheWindowsBack) {
    HWND owner = CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    std::vector<PRINTDLGW> seen;
    // Starts as true, so the check below also fails if the call is never made.
    bool ownerEnabledMeanwhile = true;
    auto previous = Printer::setPrintDialogCall([&](PRINTDLGW& request) {
        // Copied during the call, as the request is the printer's own and may change afterwards.
        seen.push_back(request);
        ownerEnabledMeanwhile = IsWindowEnabled(owner) != 0;
        return FALSE;
    });
    Printer printer(printerStore());
    // The page fields are WORDs: 70000 stored unclamped would wrap to 70000 - 65536 = 4464. The
    // replaced dialog returns FALSE, as for a cancel, so the result is not positive.
    EXPECT_LE(printer.showPrintDialog(owner, 70000), 0);
    EXPECT_LE(printer.showPrintDialog(owner, 3), 0);
    Printer::setPrintDialogCall(previous);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].nFromPage, 1);
    EXPECT_EQ(seen[0].nToPage, 65535);
    EXPECT_EQ(seen[0].nMinPage, 1);
    EXPECT_EQ(seen[0].nMaxPage, 65535);
    EXPECT_EQ(seen[1].nMaxPage, 3);
    EXPECT_NE(seen[0].Flags & PD_NOSELECTION, 0u);
    // With neither flag set the dialog opens with all pages chosen, while the page numbers are
    // already filled in.
    EXPECT_EQ(seen[0].Flags & (PD_PAGENUMS | PD_SELECTION), 0u);
    EXPECT_FALSE(ownerEnabledMeanwhile);
    EXPECT_TRUE(IsWindowEnabled(owner));
    // After a cancel no range remains, and 0 is the value with which a job prints every page.
    EXPECT_EQ(printer.firstPage(), 0);
    DestroyWindow(owner);
}

TEST_F(PrinterTest, PrintWithoutAnyPrinterSaysSoEachTimeAndStoresNothing) {
    options_->writeProfileInfo();
    const std::string before = testing_support::read_file(options_->iniPath);
    std::vector<std::string> boxes;
    auto previous = win::set_message_box_answerer([&](HWND, std::string_view text, std::string_view caption, UINT type) {
        // Caption, text and type joined into one string, so a single comparison covers all three.
        boxes.push_back(std::string(caption) + "|" + std::string(text) + "|" + std::to_string(type));
        return IDOK;
    });
    {
        MainWindow window(GetModuleHandleW(nullptr), SW_HIDE, *options_);
        SendMessageA(window.hwnd(), WM_COMMAND, IDM_PRINT, 0);
        // SendMessage returns after the command is done, so this is a second full attempt: the
        // first failure must not silence the next.
        SendMessageA(window.hwnd(), WM_COMMAND, IDM_PRINT, 0);
        // The command must leave the window usable after the box.
        EXPECT_TRUE(IsWindowEnabled(window.hwnd()));
        EXPECT_FALSE(window.printerPrepared());
        const std::string expected = window.title +
                                     "|No printer is installed. Add a printer in Windows and choose Print again.|" +
                                     std::to_string(MB_ICONINFORMATION);
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[0], expected);
        EXPECT_EQ(boxes[1], expected);
        EXPECT_EQ(testing_support::read_file(options_->iniPath), before);
    }
    win::set_message_box_answerer(previous);
}

}  // namespace
