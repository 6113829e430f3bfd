// The printer against a real PostScript printer: the test printer that
// install_test_printer puts into a copy of the tests' prefix, whose jobs the
// spooler writes to a Unix file. Run by test_printer_session.sh in that copy
// only; the shared prefix has no printer.
#include <windows.h>
#include <winspool.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "compare/item_selection.h"
#include "dlg/modal_script.h"
#include "gui/message_box.h"
#include "app/main_window/main_window.h"
#include "app/main_window/main_window_fixture.h"
#include "settings/norvo_options.h"
#include "print/print_target.h"
#include "print/printer.h"
#include "print/printer_dialog.h"
#include "print/printer_window.h"
#include "print/prn_device_context.h"
#include "support/log_lines.h"
#include "support/temp_folder.h"
#include "util/str.h"

namespace {

namespace fs = std::filesystem;
using dialog_testing::click;
using dialog_testing::ModalScript;
using dialog_testing::ScriptStep;
using dialog_testing::text_of;

// The narrow spelling is compared with settings and ini text, the wide one below goes to the Win32
// calls. Both must name the same printer.
constexpr char kTestPrinter[] = "Corvanta Test Printer";
constexpr wchar_t kTestPrinterW[] = L"Corvanta Test Printer";
// Compared with LOGPIXELSY of a context the Printer creates, so it must match the resolution the
// installed driver reports.
constexpr int kTestPrinterDpi = 300;
// The font dialog's face and size lists.
constexpr int kFontFaceList = 0x470;
constexpr int kFontSizeList = 0x472;

const auto shown_print_dialog = dialog_testing::shown_dialog<DialogClass<PrinterDialog>>();

// The file the spooler writes each job of port LPT1: to, as the installer set it.
fs::path job_file() {
    wchar_t unixPath[MAX_PATH]{};
    DWORD bytes = sizeof(unixPath);
    // The flag accepts a string value only, and RegGetValueW ends it with a null, so the loop
    // below has a sure end. The size goes in and comes out in bytes, not characters. On failure
    // the path is empty, which SetUp turns into a failed test.
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Wine\\Printing\\Spooler", L"LPT1:", RRF_RT_REG_SZ, nullptr,
                     unixPath, &bytes) != ERROR_SUCCESS)
        return {};
    // Wine maps drive Z: to the Unix root by default, so a value such as /tmp/job.ps becomes
    // Z:\tmp\job.ps.
    std::wstring path = L"Z:";
    for (const wchar_t* c = unixPath; *c != L'\0'; ++c)
        path.push_back(*c == L'/' ? L'\\' : *c);
    return path;
}

// The driver's own DEVMODE of the test printer.
DEVMODEW driver_defaults() {
    // Stays all zero when a step below fails, so callers can tell failure by a dmSize of 0.
    DEVMODEW mode{};
    HANDLE printer = nullptr;
    // A copy that can be written to, because these calls take the printer name as a non-const
    // pointer.
    std::wstring name = kTestPrinterW;
    if (!OpenPrinterW(name.data(), &printer, nullptr))
        return mode;
    // With no mode flags the call returns the bytes needed for the whole DEVMODE, the driver's
    // private data behind the public part included. An error gives a negative number.
    const LONG size = DocumentPropertiesW(nullptr, printer, name.data(), nullptr, nullptr, 0);
    // The clamp comes before the cast: a negative result turned straight into size_t would ask for
    // a huge block.
    std::vector<char> block(static_cast<size_t>(std::max<LONG>(size, 0)));
    auto* full = reinterpret_cast<DEVMODEW*>(block.data());
    // The size is tested first, so a block too short for the public structure is not filled or
    // read. Only the public part is copied out, and the private driver data is dropped with the
    // block.
    if (size >= static_cast<LONG>(sizeof(DEVMODEW)) && DocumentPropertiesW(nullptr, printer, name.data(), full, nullptr, DM_OUT_BUFFER) == IDOK)
        mode = *full;
    ClosePrinter(printer);
    return mode;
}

// Looks through the whole text without regard to sections and takes the first match. The marker
// "<missing>" keeps an absent key apart from one with an empty value.
std::string ini_value(const std::string& ini, const std::string& key) {
    // The line break before and the equals sign after make the match cover a whole key, so
    // PortName is not found inside a longer key that ends the same way. A key on the very first
    // line would not match.
    const std::string prefix = "\n" + key + "=";
    const size_t at = ini.find(prefix);
    if (at == std::string::npos)
        return "<missing>";
    const size_t start = at + prefix.size();
    // When the value ends the file without a line break, the count becomes very large and substr
    // cuts it at the end of the text.
    return ini.substr(start, ini.find_first_of("\r\n", start) - start);
}

// The size in points a printer realises for a face and height, measured as
// the printed text is: MulDiv(|tmHeight| - tmInternalLeading, 72, dpi).
int measured_points(HDC dc, const LOGFONTW& font, int points) {
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    // A negative height asks for the character height without internal leading. At 300 dpi, 8
    // points give -33 dots, and a font of exactly 33 dots measures back as 33 * 72 / 300 = 7.92,
    // rounded to 8.
    HFONT made = CreateFontW(MulDiv(points, dpi, -72), 0, 0, 0, font.lfWeight, font.lfItalic, FALSE, FALSE,
                             font.lfCharSet, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                             font.lfPitchAndFamily, font.lfFaceName);
    // The old font is kept and selected again before the new one is deleted, since a font must not
    // be deleted while a context holds it.
    HGDIOBJ previous = SelectObject(dc, made);
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    SelectObject(dc, previous);
    DeleteObject(made);
    return MulDiv(std::abs(metrics.tmHeight) - metrics.tmInternalLeading, 72, dpi);
}

std::string numbered_lines(int count, int changed) {
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += (i == changed ? "changed " : "line ") + std::to_string(i) + "\r\n";
    return text;
}

// Message boxes are answered with OK and their texts collected, so a failing print job cannot halt
// the run waiting for a user, and tests can check what would have been shown.
class TestPrinterTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so the tests may take the job
        // file's path as given.
        ASSERT_FALSE(job_file().empty()) << "no test printer in this prefix: run test_printer_session.sh";
        // The lambda holds this fixture's address, so TearDown must put the previous answerer back
        // before the fixture goes away. The text is copied because a string_view does not own its
        // characters.
        previousBox_ = win::set_message_box_answerer([this](HWND, std::string_view text, std::string_view, UINT) {
            boxes_.emplace_back(text);
            return IDOK;
        });
    }
    void TearDown() override { win::set_message_box_answerer(previousBox_); }

    std::vector<std::string> boxes_;
    win::MessageBoxAnswerer previousBox_;
};

TEST_F(TestPrinterTest, AnEmptyOrMissingRememberedPrinterGivesTheDefaultOneStoredInTheSettings) {
    for (const char* remembered : {"", "Gone Printer"}) {
        SCOPED_TRACE(remembered);
        options_->printer.printerName = remembered;
        // The remembered name is on disk before prepare runs, so finding the default printer in
        // the file afterwards proves that prepare wrote it. It also undoes what the first pass
        // stored.
        options_->writeProfileInfo();
        Printer printer(printerStore());
        ASSERT_TRUE(printer.prepare(nullptr));
        EXPECT_EQ(options_->printer.printerName, kTestPrinter);
        EXPECT_EQ(options_->printer.portName, "LPT1:");
        const std::string ini = testing_support::read_file(options_->iniPath);
        EXPECT_EQ(ini_value(ini, "PrinterName"), kTestPrinter) << ini;
        EXPECT_EQ(ini_value(ini, "PortName"), "LPT1:");
        // The names stored make a printer context of their own.
        HDC dc = printer.createDC();
        ASSERT_NE(dc, nullptr);
        EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), kTestPrinterDpi);
        DeleteDC(dc);
        // Its DEVNAMES hold the three names after their offsets.
        HGLOBAL block = printer.buildDevNames();
        ASSERT_NE(block, nullptr);
        const auto* names = static_cast<const DEVNAMES*>(GlobalLock(block));
        const auto* chars = reinterpret_cast<const wchar_t*>(names);
        const std::string driver = options_->printer.driverName;
        // The size counts two bytes for each character: the driver's name, 21 for the printer and
        // 5 for "LPT1:". The last 14 are the four 2-byte fields of DEVNAMES and three terminating
        // nulls.
        EXPECT_EQ(GlobalSize(block), 2 * (driver.size() + sizeof(kTestPrinter) - 1 + 5) + 14);
        // DEVNAMES offsets count characters from the start of the structure, not bytes, which is
        // why they are added to a wchar_t pointer to that same start.
        EXPECT_EQ(str::to_utf8(chars + names->wDriverOffset), driver);
        EXPECT_EQ(str::to_utf8(chars + names->wDeviceOffset), kTestPrinter);
        EXPECT_EQ(str::to_utf8(chars + names->wOutputOffset), "LPT1:");
        GlobalUnlock(block);
        GlobalFree(block);
    }
}

TEST_F(TestPrinterTest, OnlyAValidOrientationAndPaperSizeChangeTheDriversValues) {
    // 0 stands for the driver's value at the time: Wine's driver keeps the
    // last mode it was given for the rest of the process.
    const struct {
        int32_t orientation;
        int32_t paper;
        short wantOrientation;
        short wantPaper;
    } cases[] = {
        {DMORIENT_PORTRAIT, DMPAPER_A4, DMORIENT_PORTRAIT, DMPAPER_A4},
        {DMORIENT_LANDSCAPE, DMPAPER_LETTER, DMORIENT_LANDSCAPE, DMPAPER_LETTER},
        {0, -1, 0, 0},
        {DMORIENT_PORTRAIT, 0, DMORIENT_PORTRAIT, 0},
        {3, DMPAPER_A4, 0, DMPAPER_A4},
        {-2, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.orientation) + "/" + std::to_string(c.paper));
        // Read anew in each pass and before buildDevMode, because the passes before may have
        // changed what the driver reports.
        const DEVMODEW defaults = driver_defaults();
        ASSERT_NE(defaults.dmSize, 0);
        // For orientation 3 with A4 the table wants 0 and A4: the orientation must be the driver's
        // own, while the valid paper size still takes effect. One bad value does not discard the
        // other.
        const short wantOrientation = c.wantOrientation != 0 ? c.wantOrientation : defaults.dmOrientation;
        const short wantPaper = c.wantPaper != 0 ? c.wantPaper : defaults.dmPaperSize;
        Printer printer(printerStore());
        // The values go straight into the working settings and prepare is not called, so the block
        // is built from exactly the pair under test.
        printer.working().printerName = kTestPrinter;
        printer.working().orientation = c.orientation;
        printer.working().paperSize = c.paper;
        HGLOBAL block = printer.buildDevMode(nullptr);
        ASSERT_NE(block, nullptr);
        // The lock is held until the context has been created, since CreateDCW reads the mode
        // through this pointer.
        const auto* mode = static_cast<const DEVMODEW*>(GlobalLock(block));
        EXPECT_EQ(mode->dmOrientation, wantOrientation);
        EXPECT_EQ(mode->dmPaperSize, wantPaper);
        // The printer takes the mode: a landscape page is wider than high.
        HDC dc = CreateDCW(nullptr, kTestPrinterW, nullptr, mode);
        ASSERT_NE(dc, nullptr);
        // Compares the printable width and height in dots, which checks that the driver acts on
        // the orientation and does not merely carry it in the block.
        const bool wide = GetDeviceCaps(dc, HORZRES) > GetDeviceCaps(dc, VERTRES);
        EXPECT_EQ(wide, wantOrientation == DMORIENT_LANDSCAPE);
        DeleteDC(dc);
        GlobalUnlock(block);
        GlobalFree(block);
    }
}

TEST_F(TestPrinterTest, AFaceThePrinterLacksFallsBackToCourierNewAndTheWarningNamesAllThree) {
    const std::wstring missing = L"Corvanta Missing Face";
    // wstring::copy writes no terminating null, so the array is cleared first. The 21 characters
    // fit in LF_FACESIZE, which is 32, and the zeros behind them end the name.
    std::fill(std::begin(options_->printer.font.lfFaceName), std::end(options_->printer.font.lfFaceName), L'\0');
    missing.copy(options_->printer.font.lfFaceName, missing.size());
    // Character set and pitch differ from those of the fallback checked below, so the test shows
    // that all of them are replaced along with the face name.
    options_->printer.font.lfCharSet = ANSI_CHARSET;
    options_->printer.font.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    testing_support::LogLines log;
    Printer printer(printerStore());
    ASSERT_TRUE(printer.prepare(nullptr));
    std::vector<std::string> warnings;
    for (const std::string& line : log.lines()) {
        if (line.find("printer font '") != std::string::npos)
            warnings.push_back(line);
    }
    // One prepare must warn exactly once, even if it looks at the font more than once.
    ASSERT_EQ(warnings.size(), 1u);
    const std::string& warning = warnings[0];
    const std::string given = "(GDI gave '";
    const size_t at = warning.find(given);
    ASSERT_NE(at, std::string::npos) << warning;
    // Cuts out the name between the quotes: it starts behind the opening text and runs up to the
    // next quote, whose position less the start is the length.
    const std::string realised = warning.substr(at + given.size(), warning.find('\'', at + given.size()) - at - given.size());
    EXPECT_NE(warning.find("printer font 'Corvanta Missing Face' unavailable"), std::string::npos) << warning;
    EXPECT_FALSE(realised.empty()) << warning;
    // The face GDI picked by itself must differ from the one asked for, as that difference is what
    // makes the face count as unavailable.
    EXPECT_NE(realised, "Corvanta Missing Face");
    EXPECT_NE(warning.find("falling back to 'Courier New'"), std::string::npos) << warning;
    EXPECT_STREQ(printer.working().font.lfFaceName, L"Courier New");
    EXPECT_EQ(printer.working().font.lfCharSet, DEFAULT_CHARSET);
    EXPECT_EQ(printer.working().font.lfPitchAndFamily, FIXED_PITCH | FF_MODERN);
    // The printed size is the one measured on the printer.
    HDC dc = printer.createDC();
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(printer.measuredPointSize(), measured_points(dc, printer.working().font, 8));
    // The working font's lfHeight holds a positive size in points, not the negative device height
    // that CreateFontW gets in measured_points.
    EXPECT_EQ(printer.working().font.lfHeight, printer.measuredPointSize());
    DeleteDC(dc);
}

// The "..." button: the system's font dialog on the printer's faces; its
// size stored as the printer measures it, Cancel storing nothing.
TEST_F(TestPrinterTest, TheFontButtonStoresTheSizeThePrinterRealises) {
    testing_support::write_file(folder_.path() / L"a.txt", "one\r\n");
    testing_support::write_file(folder_.path() / L"b.txt", "two\r\n");
    MainWindow window(GetModuleHandleW(nullptr), SW_HIDE, *options_);
    window.openStartPaths(folder_.file("a.txt"), folder_.file("b.txt"));
    ASSERT_EQ(window.compareCurrent(), 0);
    Printer printer(printerStore());
    ASSERT_TRUE(printer.prepare(window.hwnd()));

    // Cancel goes first, on the printer as prepared. Both passes share that Printer, so a choice
    // confirmed first would already have changed it.
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "OK" : "Cancel");
        const std::string before = testing_support::read_file(options_->iniPath);
        std::string field, chosenFace;
        int chosenSize = 0;
        // The system's font dialog is known by the dialog class and its English title. It counts
        // only once visible, and until then the condition yields null.
        auto font_dialog = [] {
            HWND dialog = FindWindowW(L"#32770", L"Font");
            return dialog != nullptr && IsWindowVisible(dialog) ? dialog : HWND{};
        };
        std::vector<ScriptStep> steps;
        // Posted, not sent: the command opens a modal dialog, and a sent message would not return
        // until that dialog had closed, leaving this step stuck.
        steps.push_back({shown_print_dialog, [](HWND d) { PostMessageW(d, WM_COMMAND, PrinterDialog::kChooseFontId, 0); }});
        steps.push_back({font_dialog, [&](HWND d) {
                             if (!confirm) {
                                 PostMessageW(d, WM_COMMAND, IDCANCEL, 0);
                                 return;
                             }
                             HWND faces = GetDlgItem(d, kFontFaceList);
                             HWND sizes = GetDlgItem(d, kFontSizeList);
                             // CB_SETCURSEL does not notify the parent, so the CBN_SELCHANGE a
                             // user's click would cause is sent by hand. The face comes before the
                             // size because the sizes offered depend on the face.
                             SendMessageW(faces, CB_SETCURSEL, 0, 0);
                             SendMessageW(d, WM_COMMAND, MAKEWPARAM(kFontFaceList, CBN_SELCHANGE), LPARAM(faces));
                             // The -1 searches the list from its top. If 14 is not offered the
                             // result is negative and the first size is taken, so the size really
                             // chosen is read back below.
                             const LRESULT size = SendMessageW(sizes, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(L"14"));
                             SendMessageW(sizes, CB_SETCURSEL, size >= 0 ? size : 0, 0);
                             SendMessageW(d, WM_COMMAND, MAKEWPARAM(kFontSizeList, CBN_SELCHANGE), LPARAM(sizes));
                             wchar_t text[LF_FACESIZE]{};
                             GetWindowTextW(faces, text, LF_FACESIZE);
                             chosenFace = str::to_utf8(text);
                             GetWindowTextW(sizes, text, LF_FACESIZE);
                             chosenSize = _wtoi(text);
                             PostMessageW(d, WM_COMMAND, IDOK, 0);
                         }});
        // The print dialog is left by Cancel in both passes. The font stored in the OK pass is
        // therefore kept by the font button itself, not by confirming the print dialog.
        steps.push_back({shown_print_dialog, [&](HWND d) {
                             field = text_of(d, PrinterDialog::kFontId);
                             click(d, IDCANCEL);
                         }});
        // Must exist before openModal, which returns only after the dialog has closed, so nothing
        // after it could drive the dialog.
        ModalScript script(std::move(steps));
        PrinterDialog dialog(window.printOwner(), window.currentSelection(), printer);
        dialog.openModal();
        EXPECT_TRUE(script.finished());
        const std::string ini = testing_support::read_file(options_->iniPath);
        if (!confirm) {
            EXPECT_EQ(ini, before);
            continue;
        }
        // _wtoi gives 0 for text that is no number, and the variable is still 0 if the font step
        // did not run.
        ASSERT_GT(chosenSize, 0);
        HDC dc = printer.createDC();
        ASSERT_NE(dc, nullptr);
        const int measured = measured_points(dc, printer.working().font, chosenSize);
        DeleteDC(dc);
        EXPECT_EQ(ini_value(ini, "PrnFaceHeight"), std::to_string(measured)) << chosenFace << " " << chosenSize;
        EXPECT_EQ(printer.measuredPointSize(), measured);
        EXPECT_EQ(field, printer.fontDescription());
        EXPECT_EQ(field, str::to_utf8(printer.working().font.lfFaceName) + " " + std::to_string(measured));
    }
}

// "..." on the default face and the sizes people print in: the font dialog
// opens at the size shown in the Print dialog, and OK without a change keeps
// face and size. The test printer realises Courier New by a substitute and
// does not list it, so the dialog cannot start at that face by itself.
TEST_F(TestPrinterTest, TheFontDialogOpensAtTheChosenSizeAndOKWithoutAChangeKeepsIt) {
    testing_support::write_file(folder_.path() / L"a.txt", "one\r\n");
    testing_support::write_file(folder_.path() / L"b.txt", "two\r\n");
    MainWindow window(GetModuleHandleW(nullptr), SW_HIDE, *options_);
    window.openStartPaths(folder_.file("a.txt"), folder_.file("b.txt"));
    ASSERT_EQ(window.compareCurrent(), 0);
    for (const int size : {8, 9, 10}) {
        SCOPED_TRACE(size);
        // The size is set and saved before the Printer is made, so each pass starts from its own
        // size and not from what the pass before left.
        options_->printer.font.lfHeight = size;
        options_->writeProfileInfo();
        Printer printer(printerStore());
        ASSERT_TRUE(printer.prepare(window.hwnd()));
        const std::string before = printer.fontDescription();
        // A precondition for the rest: the printer must realise the size unchanged. For 10 points
        // at 300 dpi that means 42 dots, which measure back as 10.08 and round to 10.
        ASSERT_EQ(before, "Courier New " + std::to_string(size));
        std::string opened, after;
        auto font_dialog = [] {
            HWND dialog = FindWindowW(L"#32770", L"Font");
            return dialog != nullptr && IsWindowVisible(dialog) ? dialog : HWND{};
        };
        ModalScript script({{shown_print_dialog,
                             [](HWND d) { PostMessageW(d, WM_COMMAND, PrinterDialog::kChooseFontId, 0); }},
                            {font_dialog,
                             [&](HWND d) {
                                 // Read before OK is posted, so it is the size the dialog opened
                                 // with.
                                 opened = text_of(d, kFontSizeList);
                                 PostMessageW(d, WM_COMMAND, IDOK, 0);
                             }},
                            {shown_print_dialog, [&](HWND d) {
                                 after = text_of(d, PrinterDialog::kFontId);
                                 click(d, IDCANCEL);
                             }}});
        PrinterDialog dialog(window.printOwner(), window.currentSelection(), printer);
        dialog.openModal();
        EXPECT_TRUE(script.finished());
        EXPECT_EQ(opened, std::to_string(size));
        EXPECT_EQ(after, before);
        const std::string ini = testing_support::read_file(options_->iniPath);
        EXPECT_EQ(ini_value(ini, "PrnFaceHeight"), std::to_string(size));
        EXPECT_EQ(ini_value(ini, "PrnFaceName"), "Courier New");
    }
}

// Runs real jobs through the spooler. compare must come before print, because print takes the
// owner and the selection from the window that compare creates.
class RealSpoolerTest : public TestPrinterTest {
protected:
    void compare(int lines) {
        testing_support::write_file(folder_.path() / L"a.txt", numbered_lines(lines, -1));
        testing_support::write_file(folder_.path() / L"b.txt", numbered_lines(lines, 7));
        // Each call makes a new window, and the one before is destroyed once the new one is
        // assigned. Whatever was built on the old window must not be used after that.
        window_ = std::make_unique<MainWindow>(GetModuleHandleW(nullptr), SW_HIDE, *options_);
        window_->openStartPaths(folder_.file("a.txt"), folder_.file("b.txt"));
        ASSERT_EQ(window_->compareCurrent(), 0);
    }

    // Print through the print dialog's seam, answered as the system answers
    // Print with pages first..last on the test printer.
    void print(Printer& printer, int first, int last) {
        // Replaces the system's print dialog for one job. The lambda refers to first and last of
        // this call, so the previous function is put back at the end.
        auto previous = Printer::setPrintDialogCall([&](PRINTDLGW& request) {
            // With first at 0 the page flag stays as it came and no range is filled in, which the
            // tests use to print the whole comparison.
            if (first > 0) {
                request.Flags |= PD_PAGENUMS;
                request.nFromPage = static_cast<WORD>(first);
                request.nToPage = static_cast<WORD>(last);
            }
            const auto* mode = static_cast<const DEVMODEW*>(GlobalLock(request.hDevMode));
            request.hDC = CreateDCW(nullptr, kTestPrinterW, nullptr, mode);
            GlobalUnlock(request.hDevMode);
            return request.hDC != nullptr;
        });
        // A plain hidden window takes the print dialog's part, because print needs a dialog handle
        // and the test must see that it is enabled again afterwards.
        HWND dialog = CreateWindowExW(0, L"STATIC", L"Print", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        PrinterWindow job(window_->printOwner(), window_->currentSelection(), printer);
        // Expected to be true even for the job whose file cannot be written, so the result does
        // not tell whether printing succeeded. The collected boxes do.
        EXPECT_TRUE(job.print(dialog));
        EXPECT_TRUE(IsWindowEnabled(dialog));
        DestroyWindow(dialog);
        Printer::setPrintDialogCall(previous);
    }

    std::unique_ptr<MainWindow> window_;
};

TEST_F(RealSpoolerTest, PagesThreeToFiveOfTenReachTheJobFile) {
    compare(1);
    Printer printer(printerStore());
    ASSERT_TRUE(printer.prepare(window_->hwnd()));
    int perPage = 0;
    {
        // A trial layout of one line finds the rows per page. The block ends it before compare
        // below replaces the window it was built on.
        GdiPrintTarget target(std::make_unique<PrnDeviceContext>(printer.createDC()));
        PrinterWindow job(window_->printOwner(), window_->currentSelection(), printer);
        job.layOut(target);
        perPage = job.metrics().rowsPerPage;
    }
    // Guards the arithmetic below. With 60 rows a page, 599 lines take 599 or 600 rows, and either
    // way that is ten pages.
    ASSERT_GT(perPage, 50);
    // A changed line may take two rows: one line fewer keeps ten pages.
    compare(10 * perPage - 1);
    // Removes an earlier job, so what is read below can only come from this one. A missing file is
    // no error here.
    fs::remove(job_file());
    print(printer, 3, 5);
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(boxes_.empty()) << boxes_.front();
    const std::string job = testing_support::read_file(job_file());
    EXPECT_NE(job.find("\n%%Pages: 3\n"), std::string::npos);
    // The sides are named by their paths; the driver writes the arrow as "?".
    const size_t title = job.find("\n%%Title: Corvanta: ");
    ASSERT_NE(title, std::string::npos);
    const std::string titleLine = job.substr(title + 1, job.find('\n', title + 1) - title - 1);
    const std::string folder = str::path_to_utf8(folder_.path());
    EXPECT_EQ(titleLine, "%%Title: Corvanta: " + folder + "\\a.txt ? " + folder + "\\b.txt");
    // The pages' text is read back by the session script (gs txtwrite).
    fs::copy_file(job_file(), fs::path(job_file()).concat(L".pages3to5"), fs::copy_options::overwrite_existing);
}

// Three pages of numbered lines on each paper size and orientation, line
// numbers on. Each job file is kept for the session script, which reads the
// pages back with Ghostscript: every line once, whole, in order. The list
// names the files with the number of lines and pages each must hold.
TEST_F(RealSpoolerTest, ThreePageJobsOnEachPaperAndOrientationAreKeptForReadingBack) {
    const struct {
        const char* name;
        int32_t paper;
        int32_t orientation;
    } layouts[] = {{"a4-portrait", DMPAPER_A4, DMORIENT_PORTRAIT},
                   {"a4-landscape", DMPAPER_A4, DMORIENT_LANDSCAPE},
                   {"letter-portrait", DMPAPER_LETTER, DMORIENT_PORTRAIT},
                   {"letter-landscape", DMPAPER_LETTER, DMORIENT_LANDSCAPE}};
    options_->compare.flags |= compare_flags::LineNumbers;
    std::string list;
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        // Paper and orientation are set before the Printer is made, so both the trial layout and
        // the job use them.
        options_->printer.paperSize = layout.paper;
        options_->printer.orientation = layout.orientation;
        compare(1);
        Printer printer(printerStore());
        ASSERT_TRUE(printer.prepare(window_->hwnd()));
        int perPage = 0;
        {
            GdiPrintTarget target(std::make_unique<PrnDeviceContext>(printer.createDC()));
            PrinterWindow job(window_->printOwner(), window_->currentSelection(), printer);
            job.layOut(target);
            perPage = job.metrics().rowsPerPage;
        }
        // The bound is lower than in the page range test because a landscape page holds fewer
        // rows.
        ASSERT_GT(perPage, 20);
        // Both sides alike: one row per line, and the third page half full.
        const int lines = 2 * perPage + perPage / 2;
        testing_support::write_file(folder_.path() / L"a.txt", numbered_lines(lines, -1));
        testing_support::write_file(folder_.path() / L"b.txt", numbered_lines(lines, -1));
        window_->openStartPaths(folder_.file("a.txt"), folder_.file("b.txt"));
        ASSERT_EQ(window_->compareCurrent(), 0);
        fs::remove(job_file());
        print(printer, 0, 0);
        EXPECT_TRUE(boxes_.empty()) << boxes_.front();
        // A fatal check, so a job with another page count is neither kept nor listed as having
        // three pages.
        ASSERT_NE(testing_support::read_file(job_file()).find("\n%%Pages: 3\n"), std::string::npos);
        const fs::path kept = fs::path(job_file()).concat(L".rows-" + str::to_utf16(layout.name));
        fs::copy_file(job_file(), kept, fs::copy_options::overwrite_existing);
        // One entry is the file name, the number of lines and the number of pages, parted by
        // spaces. Layout names must therefore hold no space.
        list += fmt::format("{} {} 3\n", str::to_utf8(kept.filename().wstring()), lines);
    }
    // Written after the loop, so the list is produced only when no layout stopped the test with a
    // fatal failure.
    testing_support::write_file(fs::path(job_file()).concat(L".rows"), list);
}

TEST_F(RealSpoolerTest, AJobFileThatCannotBeWrittenIsAPrinterError) {
    // Twenty lines fit on one page, which the page count at the end relies on.
    compare(20);
    Printer printer(printerStore());
    ASSERT_TRUE(printer.prepare(window_->hwnd()));
    // A folder where the job file should be: the spooler writes the job
    // file as the Unix user, and as root a read-only file is no bar.
    const fs::path file = job_file();
    fs::remove(file);
    fs::create_directory(file);
    print(printer, 0, 0);
    // The folder has to go before the second job, which needs this path for its file.
    fs::remove(file);
    // Compares the whole list, so the failure must be reported once and with no further box.
    EXPECT_EQ(boxes_, std::vector<std::string>{"Printing failed (printer error)"});
    // Once it can be written, the same printer prints.
    boxes_.clear();
    // Uses the same Printer without another prepare, which shows that a failed job leaves it
    // usable.
    print(printer, 0, 0);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_NE(testing_support::read_file(file).find("\n%%Pages: 1\n"), std::string::npos);
}

}  // namespace
