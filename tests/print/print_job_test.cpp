// Print jobs on an A4 page at 300 dpi held in a bitmap: the document and page
// calls recorded, each page's footer read as it is started, the progress
// dialog clicked, and failures put in where the spooler would fail.
#include "print/printer_window.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "compare/item_selection.h"
#include "gui/disp_window.h"
#include "gui/message_box.h"
#include "gui/scoped_font.h"
#include "app/main_window/main_window.h"
#include "app/main_window/main_window_fixture.h"
#include "settings/norvo_options.h"
#include "print/memory_printer_page.h"
#include "print/print_target.h"
#include "print/printer.h"
#include "print/prn_device_context.h"
#include "support/temp_folder.h"
#include "util/str.h"

namespace {

namespace fs = std::filesystem;

// Runs PrinterWindow jobs against two in-memory implementations of IPrintTarget, so no spooler is
// needed. The usual path is compare(), which writes two files and builds the window and the
// printer, then a PrinterWindow over them, then layOut and runJob on the same target. One target
// keeps the calls and some pixel rows and can return failures; the other turns each page into a
// list of drawn texts. The onStartPage hook runs inside runJob, and there the tests read the
// footer, press Cancel or throw. An empty string from runJob stands for a job that did not fail,
// and a cancelled job returns it too.
constexpr int kA4Width = 2480;
// A4 is 210 by 297 mm: 210 / 25.4 * 300 gives 2480 and 297 / 25.4 * 300 gives 3508.
constexpr int kA4Height = 3508;
constexpr int kLetterWidth = 2550;
// Letter is 8.5 by 11 inches, so 2550 by 3300 at the same 300 dpi.
constexpr int kLetterHeight = 3300;

// A page in memory that says it is a printer and records what the job asks.
class DibPageTarget final : public IPrintTarget {
public:
    DeviceContext& context() override { return page_.context(); }
    SIZE pageSize() override { return page_.size(); }
    // The call is recorded before the result is returned, so a refused document still leaves its
    // one entry in calls.
    int startDoc(const std::wstring& name) override {
        calls.push_back("StartDoc " + str::to_utf8(name));
        return startDocResult;
    }
    // Keeps the job's procedure for endPage, which calls it the way the spooler would.
    int setAbortProc(ABORTPROC procedure) override {
        calls.emplace_back("SetAbortProc");
        abortProc_ = procedure;
        return 1;
    }
    int startPage() override {
        calls.emplace_back("StartPage");
        // Magenta where the job paints nothing.
        page_.fill(kUnpainted);
        // pagesStarted counts from 1 and advances only while a hook is set. An exception from the
        // hook leaves through startPage into runJob, which is how a failure in mid-page is
        // produced.
        if (onStartPage)
            onStartPage(++pagesStarted);
        return 1;
    }
    // Samples the finished page before asking the abort procedure, so the rows of a page that gets
    // cancelled are kept as well.
    int endPage() override {
        calls.emplace_back("EndPage");
        // GDI may hold drawing calls in a batch; without the flush the pixels read next could miss
        // the last of them.
        GdiFlush();
        // The footer bar's first row and a header pixel, as printed.
        footerRows.push_back(row(footerTop + 3));
        headerRows.push_back(row(8));
        // As the spooler does after each page: a procedure that says stop
        // fails the page.
        if (abortProc_ != nullptr && !abortProc_(page_.dc(), 0))
            return 0;
        return 1;
    }
    int endDoc() override {
        calls.emplace_back("EndDoc");
        return endDocResult;
    }
    int abortDoc() override {
        calls.emplace_back("AbortDoc");
        return 1;
    }
    // Reads one whole row of the A4 page; y must lie within the page height.
    std::vector<uint32_t> row(int y) const {
        std::vector<uint32_t> pixels;
        for (int x = 0; x < kA4Width; ++x)
            pixels.push_back(page_.pixel(x, y));
        return pixels;
    }

    std::vector<std::string> calls;
    std::vector<std::vector<uint32_t>> footerRows;
    std::vector<std::vector<uint32_t>> headerRows;
    // Called with the number of the page just started, after the page has been filled and before
    // the job draws on it.
    std::function<void(int)> onStartPage;
    int pagesStarted = 0;
    // A test sets this or endDocResult to 0 before runJob to make that call fail.
    int startDocResult = 1;
    int endDocResult = 1;
    // Known only after layOut, so a test that looks at the footer sets it between layOut and
    // runJob; in the others it stays 0 and the sampled rows are not looked at.
    int footerTop = 0;

private:
    // Red and blue without green: neither white nor grey, so a spot the job forgets counts as
    // coloured in the bar test.
    static constexpr uint32_t kUnpainted = 0xFF00FFu;
    MemoryPrinterPage page_{kA4Width, kA4Height};
    // Null until the job hands one over; endPage then skips the question and succeeds.
    ABORTPROC abortProc_ = nullptr;
};

// A text drawn on a page, with the face of the font selected for it.
struct DrawnText {
    std::string text;
    std::string face;
    // Vertical position of the text's reference point, from which a test works out the row.
    int y = 0;
};

// Pages recorded as enhanced metafiles, laid out on a page in memory (A4
// unless told): what each page draws, text by text.
class MetafilePageTarget final : public IPrintTarget {
public:
    // The page in memory is never drawn on for a recorded page; it supplies the size and the
    // reference device for the metafiles.
    explicit MetafilePageTarget(int width = kA4Width, int height = kA4Height) : layout_(width, height) {}
    // Between startPage and endPage the job draws into the metafile; at other times, as during
    // layOut, it gets the page in memory.
    DeviceContext& context() override { return page_ ? *page_ : layout_.context(); }
    SIZE pageSize() override { return layout_.size(); }
    int startDoc(const std::wstring&) override { return 1; }
    // The procedure is accepted but not kept, so this target never asks whether to stop.
    int setAbortProc(ABORTPROC) override { return 1; }
    int startPage() override {
        // Without a file name the metafile stays in memory, and without a rectangle its bounds
        // follow from what is drawn.
        HDC dc = CreateEnhMetaFileW(layout_.dc(), nullptr, nullptr, nullptr);
        if (dc == nullptr)
            return SP_ERROR;
        page_ = std::make_unique<DeviceContext>(dc);
        // The new context has to be marked as a printer, as the page used for layout is, or the
        // job would be laid out on one kind of context and drawn on another.
        page_->setPrinter(true);
        page_->setPaintRect(RECT{0, 0, layout_.size().cx, layout_.size().cy});
        return 1;
    }
    int endPage() override {
        // Closing the metafile ends the recording and yields the handle to read. The null check
        // waits until page_ is reset, so even a failed page leaves context() back on the layout
        // page.
        HENHMETAFILE metafile = CloseEnhMetaFile(page_->hdc());
        // The pens go once their context is closed.
        page_.reset();
        if (metafile == nullptr)
            return SP_ERROR;
        Recording recording;
        // With no device context nothing is played: the records are only walked through, and
        // recording collects what they say.
        EnumEnhMetaFile(nullptr, metafile, &record, &recording, nullptr);
        // The texts have been copied into strings by now, so the metafile can go.
        DeleteEnhMetaFile(metafile);
        pages.push_back(std::move(recording.texts));
        return 1;
    }
    int endDoc() override { return 1; }
    int abortDoc() override { return 1; }

    // One entry for each page ended, in order, even if the page drew no text.
    std::vector<std::vector<DrawnText>> pages;

private:
    // What has to be remembered from one record to the next. It starts empty for each page,
    // because object numbers hold only within one metafile.
    struct Recording {
        // Face names by the object number the metafile gave the font.
        std::map<DWORD, std::string> fonts;
        // Face of the font in effect, copied to each text as it is met.
        std::string selected;
        std::vector<DrawnText> texts;
    };

    // Follows fonts as they are created, selected and deleted, so that each text can be given the
    // face in force when it was drawn. GDI takes a plain function, hence a static one with the
    // Recording passed through data.
    static int CALLBACK record(HDC, HANDLETABLE*, const ENHMETARECORD* record, int, LPARAM data) {
        auto& recording = *reinterpret_cast<Recording*>(data);
        switch (record->iType) {
        case EMR_EXTCREATEFONTINDIRECTW: {
            const auto* font = reinterpret_cast<const EMREXTCREATEFONTINDIRECTW*>(record);
            recording.fonts[font->ihFont] = str::to_utf8(font->elfw.elfLogFont.lfFaceName);
            break;
        }
        case EMR_SELECTOBJECT: {
            // This record also selects pens and brushes. Only a number known as a font, or a stock
            // number from OEM_FIXED_FONT up, changes the face; a stock pen such as NULL_PEN,
            // number 8, leaves it alone.
            const DWORD object = reinterpret_cast<const EMRSELECTOBJECT*>(record)->ihObject;
            if (const auto found = recording.fonts.find(object); found != recording.fonts.end())
                recording.selected = found->second;
            else if ((object & ENHMETA_STOCK_OBJECT) != 0 && (object & ~ENHMETA_STOCK_OBJECT) >= OEM_FIXED_FONT &&
                     (object & ~ENHMETA_STOCK_OBJECT) != DEFAULT_PALETTE)
                recording.selected = "<stock font>";
            break;
        }
        case EMR_DELETEOBJECT:
            // Object numbers are used again after a deletion; a stale entry would make a later pen
            // or brush look like this font.
            recording.fonts.erase(reinterpret_cast<const EMRDELETEOBJECT*>(record)->ihObject);
            break;
        case EMR_EXTTEXTOUTW: {
            // A call that only fills its rectangle leaves a record without characters, which is no
            // text on the page.
            const auto* text = reinterpret_cast<const EMREXTTEXTOUTW*>(record);
            if (text->emrtext.nChars == 0)
                break;
            // offString counts bytes from the start of the record, so the record is taken as bytes
            // before the offset is added. The characters need not end in a null, hence the
            // explicit length below.
            const auto* chars = reinterpret_cast<const wchar_t*>(reinterpret_cast<const BYTE*>(record) +
                                                                 text->emrtext.offString);
            recording.texts.push_back({str::to_utf8(std::wstring(chars, text->emrtext.nChars)), recording.selected,
                                       text->emrtext.ptlReference.y});
            break;
        }
        default: break;
        }
        // Zero would end the enumeration at this record.
        return 1;
    }

    MemoryPrinterPage layout_;
    // Set only while a page is being recorded; context() chooses by it.
    std::unique_ptr<DeviceContext> page_;
};

// Gives the face the font was asked for, not the one the font mapper finds. The metafile's font
// record holds the same requested name, so the two can be compared.
std::string face_of(const std::shared_ptr<ScopedFont>& font) {
    LOGFONTW logical{};
    GetObjectW(font->get(), sizeof(logical), &logical);
    return str::to_utf8(logical.lfFaceName);
}

std::string numbered_lines(int count, int changed = -1) {
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += (i == changed ? "changed " : "line ") + std::to_string(i) + "\r\n";
    return text;
}

// Reads the progress dialog as the user would see it at this moment; meant to be called from
// onStartPage, while the job has its dialog up.
std::string step_text() {
    PrintStatusDialog* status = PrintStatusDialog::live();
    if (status == nullptr)
        return "<none>";
    wchar_t text[128]{};
    GetDlgItemTextW(status->hwnd(), StatusDialog::kTextId, text, 128);
    return str::to_utf8(text);
}

class PrintJobTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        // A popup that is never shown, given to runJob as the Print dialog the job was started
        // from.
        dialog_ = CreateWindowExW(0, L"STATIC", L"Print", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        // Answers every message box with OK and keeps its text; a real box would wait for a click
        // that never comes.
        previousBox_ = win::set_message_box_answerer([this](HWND, std::string_view text, std::string_view, UINT) {
            boxes_.emplace_back(text);
            return IDOK;
        });
    }
    void TearDown() override {
        // The answerer set in SetUp captures this fixture, so it must not stay in place after the
        // test.
        win::set_message_box_answerer(previousBox_);
        DestroyWindow(dialog_);
    }

    // Compares two files of these texts in a new window; its printer
    // measured on a memory context.
    void compare(const std::string& left, const std::string& right) {
        // A second call overwrites both files and replaces window_ and printer_; a selection or
        // printer taken before it must not be used afterwards.
        testing_support::write_file(folder_.path() / L"a.txt", left);
        testing_support::write_file(folder_.path() / L"b.txt", right);
        window_ = std::make_unique<MainWindow>(GetModuleHandleW(nullptr), SW_HIDE, *options_);
        window_->openStartPaths(folder_.file("a.txt"), folder_.file("b.txt"));
        ASSERT_EQ(window_->compareCurrent(), 0);
        printer_ = std::make_unique<Printer>(printerStore());
        printer_->loadSettings();
        // A memory context made from the screen takes the place of a printer's, so the fonts can
        // be made without any device.
        PrnDeviceContext measuring(CreateCompatibleDC(nullptr));
        printer_->updateFonts(measuring);
    }

    // Lays out a one-line comparison just to learn the row count, which the tests then use to size
    // longer texts. It runs compare() itself, so a test calls it before its own compare().
    int32_t rowsPerPage() {
        compare("x\r\n", "x\r\n");
        DibPageTarget target;
        PrinterWindow job(window_->printOwner(), window_->currentSelection(), *printer_);
        job.layOut(target);
        return job.metrics().rowsPerPage;
    }

    HWND dialog_ = nullptr;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<Printer> printer_;
    std::vector<std::string> boxes_;
    win::MessageBoxAnswerer previousBox_;
};

TEST_F(PrintJobTest, PagesHoldRowsPerPageRowsAndHidingCountsOnlyDifferencesAndContext) {
    const int32_t perPage = rowsPerPage();
    ASSERT_GT(perPage, 100);
    // One row more than a page holds starts another page. Three pages of lines shrink to one when
    // matching lines are hidden, and an empty comparison still prints a single page.
    const struct {
        int lines;
        bool hide;
        int32_t pages;
    } cases[] = {
        {perPage, false, 1}, {perPage + 1, false, 2}, {2 * perPage + 1, false, 3}, {3 * perPage, true, 1}, {0, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        // Clearing ShowMatching hides the equal lines, leaving the changed one in the middle with
        // the lines around it.
        options_->compare.flags = c.hide ? compare_flags::Defaults & ~compare_flags::ShowMatching
                                         : compare_flags::Defaults;
        compare(numbered_lines(c.lines), numbered_lines(c.lines, c.lines / 2));
        DibPageTarget target;
        std::vector<std::string> footers;
        PrinterWindow job(window_->printOwner(), window_->currentSelection(), *printer_);
        // The footer is read while the page is being started, as it changes from page to page. The
        // hook refers to job, so it can be set only once job exists.
        target.onStartPage = [&](int) { footers.push_back(job.statusSegments().at(0).text); };
        EXPECT_EQ(job.layOut(target), c.pages);
        // A range of 0, 0 prints every page, as the number of footers below confirms.
        EXPECT_EQ(job.runJob(target, dialog_, 0, 0), "");
        ASSERT_EQ(footers.size(), static_cast<size_t>(c.pages));
        EXPECT_EQ(footers.back(), "Page " + std::to_string(c.pages) + " of " + std::to_string(c.pages));
        EXPECT_EQ(target.calls.back(), "EndDoc");
    }
}

// Every line once, whole, in order: a page holds the lines after those of
// the page before, as many as fit whole above the footer; the last page the
// rest. A row cut by the footer would be printed again on the next page.
TEST_F(PrintJobTest, EveryLineIsPrintedOnceWholeAndInOrder) {
    const struct {
        const char* name;
        int width;
        int height;
    } papers[] = {{"A4 portrait", kA4Width, kA4Height},
                  {"A4 landscape", kA4Height, kA4Width},
                  {"Letter portrait", kLetterWidth, kLetterHeight}};
    // The numbers are drawn as texts of their own, so the loop below has to tell them from the
    // lines.
    options_->compare.flags |= compare_flags::LineNumbers;
    for (const auto& paper : papers) {
        SCOPED_TRACE(paper.name);
        compare("x\r\n", "x\r\n");
        int32_t perPage = 0;
        {
            // The row count depends on the paper, so each paper is measured on a target of its own
            // size, apart from the one that records the job.
            MetafilePageTarget measuring(paper.width, paper.height);
            PrinterWindow job(window_->printOwner(), window_->currentSelection(), *printer_);
            job.layOut(measuring);
            perPage = job.metrics().rowsPerPage;
        }
        ASSERT_GT(perPage, 10);
        // Both sides alike, one row per line; the third page half full.
        const int lines = 2 * perPage + perPage / 2;
        compare(numbered_lines(lines), numbered_lines(lines));
        MetafilePageTarget target(paper.width, paper.height);
        PrinterWindow job(window_->printOwner(), window_->currentSelection(), *printer_);
        ASSERT_EQ(job.layOut(target), 3);
        EXPECT_EQ(job.runJob(target, dialog_, 0, 0), "");
        const ViewMetrics& m = job.metrics();
        std::vector<std::vector<int>> printed, expected;
        int cut = 0;
        for (const std::vector<DrawnText>& page : target.pages) {
            // Each page gets its own list, so a line that lands on the wrong page fails the
            // comparison even if the overall order is right.
            printed.emplace_back();
            for (const DrawnText& drawn : page) {
                if (drawn.text.rfind("line ", 0) != 0)
                    continue;
                printed.back().push_back(std::stoi(drawn.text.substr(5)));
                // The division finds the row whatever the offset of the text within it. With
                // textTop 100 and a pitch of 40, y 190 gives row 2, whose lower edge is 100 + 3 *
                // 40 = 220; past textBottom it counts as cut.
                const int row = (drawn.y - m.textTop) / m.rowPitch;
                cut += m.textTop + (row + 1) * m.rowPitch > m.textBottom ? 1 : 0;
            }
        }
        for (int first = 1; first <= lines; first += perPage) {
            expected.emplace_back();
            // Each number stands twice, once for each side: with 100 rows a page the second list
            // begins 101, 101, 102, 102.
            for (int line = first; line < first + perPage && line <= lines; ++line)
                expected.back().insert(expected.back().end(), {line, line});
        }
        EXPECT_EQ(printed, expected);
        EXPECT_EQ(cut, 0) << "texts of rows that the footer cuts";
    }
}

// The printer's line-number font is the one the numbers are drawn in; the
// lines keep the text font.
TEST_F(PrintJobTest, LineNumbersArePrintedInTheLineNumberFont) {
    options_->compare.flags |= compare_flags::LineNumbers;
    compare(numbered_lines(3), numbered_lines(3));
    const std::string numberFace = face_of(printer_->lineNumberFont());
    const std::string textFace = face_of(printer_->textFont());
    // With equal faces the test could not tell which font was used.
    ASSERT_NE(numberFace, textFace);
    MetafilePageTarget target;
    PrinterWindow job(window_->printOwner(), window_->currentSelection(), *printer_);
    ASSERT_EQ(job.layOut(target), 1);
    EXPECT_EQ(job.runJob(target, dialog_, 0, 0), "");
    ASSERT_EQ(target.pages.size(), 1u);
    std::vector<std::string> numbers, lines;
    for (const DrawnText& drawn : target.pages[0]) {
        // A number box holds the digits and a blank for the marker.
        const bool number = drawn.text.find_first_of("0123456789") == 0 &&
                            drawn.text.find_first_not_of("0123456789 ") == std::string::npos;
        // "12 " is kept as "12" with its face; a number without a blank is taken whole.
        if (number)
            numbers.push_back(drawn.text.substr(0, drawn.text.find(' ')) + " in " + drawn.face);
        else if (drawn.text.rfind("line ", 0) == 0)
            lines.push_back(drawn.text + " in " + drawn.face);
    }
    const std::string n = " in " + numberFace;
    const std::string t = " in " + textFace;
    // Both sides, row by row.
    EXPECT_EQ(numbers, (std::vector<std::string>{"1" + n, "1" + n, "2" + n, "2" + n, "3" + n, "3" + n}));
    EXPECT_EQ(lines, (std::vector<std::string>{"line 1" + t, "line 1" + t, "line 2" + t, "line 2" + t,
                                               "line 3" + t, "line 3" + t}));
}

TEST_F(PrintJobTest, ARangeSendsOnlyItsPagesAndTheRangeIsClamped) {
    const int32_t perPage = rowsPerPage();
    // A changed line may take two rows: one line fewer keeps ten pages.
    compare(numbered_lines(10 * perPage - 1), numbered_lines(10 * perPage - 1, 7));
    // A range from 12 to 2 starts beyond the end: first comes down to 10, and last, lying before
    // it, ends up there too, so one page is sent. In 9 to 20 only the end is brought down to 10.
    const struct {
        int32_t first;
        int32_t last;
        std::vector<std::string> footers;
    } cases[] = {
        {3, 5, {"Page 3 of 10", "Page 4 of 10", "Page 5 of 10"}},
        {12, 2, {"Page 10 of 10"}},
        {9, 20, {"Page 9 of 10", "Page 10 of 10"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        // The job moves through the comparison to print it; 17 is a position the job has to put
        // back.
        window_->currentSelection().setTopRow(17);
        DibPageTarget target;
        std::vector<std::string> footers, steps;
        PrinterWindow job(window_->printOwner(), window_->currentSelection(), *printer_);
        target.onStartPage = [&](int) {
            footers.push_back(job.statusSegments().at(0).text);
            steps.push_back(step_text());
        };
        ASSERT_EQ(job.layOut(target), 10);
        EXPECT_EQ(job.runJob(target, dialog_, c.first, c.last), "");
        EXPECT_EQ(footers, c.footers);
        EXPECT_EQ(target.calls.back(), "EndDoc");
        EXPECT_EQ(window_->currentSelection().topRow(), 17);
        if (c.footers.size() > 1) {
            // The dialog counts the pages sent, not the pages of the document: for 3 to 5 the
            // second page sent is page 4, yet the step says 2. The case with a single page has no
            // second step to read.
            EXPECT_EQ(steps[1], "Print Page 2");
        }
    }
}

TEST_F(PrintJobTest, TheDocumentIsNamedAfterBothSidesAndPagesHaveWhiteBars) {
    compare("one\r\n", "two\r\n");
    DibPageTarget target;
    PrinterWindow job(window_->printOwner(), window_->currentSelection(), *printer_);
    job.layOut(target);
    // The footer's place comes out of layOut, and endPage needs it during the job.
    target.footerTop = job.metrics().statusTop;
    EXPECT_EQ(job.runJob(target, dialog_, 0, 0), "");
    ASSERT_FALSE(target.calls.empty());
    const std::string& name = target.calls[0];
    EXPECT_EQ(name.rfind("StartDoc Corvanta: ", 0), 0u) << name;
    // The three bytes are the UTF-8 form of U+2194, the arrow between the two names.
    EXPECT_NE(name.find("a.txt \xE2\x86\x94 "), std::string::npos) << name;
    EXPECT_EQ(name.substr(name.size() - 5), "b.txt");
    // The procedure has to be in place before the first page, or that page could not be cancelled.
    EXPECT_EQ(target.calls[1], "SetAbortProc");
    // Mostly white, and nothing in colour: black text on white bars.
    for (const auto* rows : {&target.footerRows, &target.headerRows}) {
        ASSERT_EQ(rows->size(), 1u);
        size_t white = 0, coloured = 0;
        for (uint32_t p : rows->front()) {
            white += p == 0xFFFFFFu ? 1 : 0;
            // A pixel holds red in its high byte while GetRValue reads the low one, but with all
            // three compared for equality the order does not matter: grey passes, any tint counts.
            coloured += (GetRValue(p) != GetGValue(p) || GetGValue(p) != GetBValue(p)) ? 1 : 0;
        }
        EXPECT_GT(white, rows->front().size() / 2) << (rows == &target.footerRows ? "footer " : "header ") << std::hex
                                                    << rows->front()[10] << " " << rows->front()[1500];
        EXPECT_EQ(coloured, 0u);
    }
}

TEST_F(PrintJobTest, ADarkScreenSchemePrintsTheDefaultsAndALightOneItsOwnColours) {
    compare("one\r\n", "two\r\n");
    // Dark in the normal background alone. The difference colour is changed as well, to show that
    // the whole palette gives way to the defaults.
    options_->palette.normal.background = RGB(20, 20, 30);
    options_->palette.difference.background = RGB(200, 10, 10);
    {
        PrinterWindow job(window_->printOwner(), window_->currentSelection(), *printer_);
        ColorScheme defaults;
        EXPECT_EQ(job.colors().normal.background, defaults.normal.background);
        EXPECT_EQ(job.colors().difference.background, defaults.difference.background);
    }
    // Only the normal background changes from the first half, so it alone decides whether the
    // screen's colours are used. The job is built anew after the change.
    options_->palette.normal.background = RGB(250, 250, 210);
    PrinterWindow job(window_->printOwner(), window_->currentSelection(), *printer_);
    EXPECT_EQ(job.colors().normal.background, RGB(250, 250, 210));
    EXPECT_EQ(job.colors().difference.background, RGB(200, 10, 10));
}

// Cancel clicked, or Escape pressed in the progress dialog, on page 2: the
// abort procedure stops the job. A click reaches the dialog at once, so the
// job ends with that page. A key waits in the queue for the dialog's pump,
// and Wine may leave a message posted while one pass runs to the next pass:
// the job then ends with the page after, never later.
TEST_F(PrintJobTest, CancelOrEscapeOnPageTwoAbortsWithoutABox) {
    const int32_t perPage = rowsPerPage();
    compare(numbered_lines(4 * perPage), numbered_lines(4 * perPage, 3));
    const struct {
        const char* name;
        std::function<void(HWND)> press;
        int lastPage;
    } cases[] = {
        {"Cancel", [](HWND status) { SendMessageW(GetDlgItem(status, IDCANCEL), BM_CLICK, 0, 0); }, 2},
        {"Escape",
         [](HWND status) {
             HWND cancel = GetDlgItem(status, IDCANCEL);
             // The key goes to the button that has the focus, as a typed Escape would.
             SetFocus(cancel);
             PostMessageW(cancel, WM_KEYDOWN, VK_ESCAPE, 1);
         },
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DibPageTarget target;
        PrinterWindow job(window_->printOwner(), window_->currentSelection(), *printer_);
        // The progress dialog belongs to the running job, so it can be looked up only from inside
        // the hook.
        target.onStartPage = [&](int page) {
            if (page == 2)
                c.press(PrintStatusDialog::live()->hwnd());
        };
        job.layOut(target);
        EXPECT_EQ(job.runJob(target, dialog_, 0, 0), "");
        EXPECT_GE(target.pagesStarted, 2);
        // The text fills at least four pages, so a job that ignored the cancel would start more
        // than the three allowed at most.
        EXPECT_LE(target.pagesStarted, c.lastPage);
        EXPECT_EQ(target.calls.back(), "AbortDoc");
        // The dialog must be gone and no box shown: a cancel is the user's own choice and not
        // reported as an error.
        EXPECT_EQ(PrintStatusDialog::live(), nullptr);
        EXPECT_TRUE(boxes_.empty());
    }
}

// Under the Print dialog the main window is disabled: the job's progress
// dialog leaves it so.
TEST_F(PrintJobTest, AJobLeavesTheMainWindowAsItFoundIt) {
    compare("one\r\n", "two\r\n");
    for (const bool enabledBefore : {false, true}) {
        SCOPED_TRACE(enabledBefore ? "enabled" : "disabled");
        // Both states are tried because a job that simply enabled the window at its end would pass
        // only one of them.
        EnableWindow(window_->hwnd(), enabledBefore ? TRUE : FALSE);
        DibPageTarget target;
        PrinterWindow job(window_->printOwner(), window_->currentSelection(), *printer_);
        job.layOut(target);
        EXPECT_EQ(job.runJob(target, dialog_, 0, 0), "");
        EXPECT_EQ(IsWindowEnabled(window_->hwnd()) != FALSE, enabledBefore);
    }
}

TEST_F(PrintJobTest, AFailureInsideTheJobAbortsItAndPutsEverythingBack) {
    const int32_t perPage = rowsPerPage();
    compare(numbered_lines(4 * perPage), numbered_lines(4 * perPage, 3));
    window_->currentSelection().setTopRow(5);
    DibPageTarget target;
    PrinterWindow job(window_->printOwner(), window_->currentSelection(), *printer_);
    // Page 1 is complete and page 2 open when this is thrown, so the job has a started document to
    // give up. runJob catches the exception and returns its text.
    target.onStartPage = [](int page) {
        if (page == 2)
            throw std::runtime_error("the font cannot be made");
    };
    job.layOut(target);
    // Disabled beforehand, so the check at the end shows that the job itself enables the dialog
    // again.
    EnableWindow(dialog_, FALSE);
    EXPECT_EQ(job.runJob(target, dialog_, 0, 0), "Printing failed: the font cannot be made");
    EXPECT_EQ(target.calls.back(), "AbortDoc");
    // A document that was aborted must not be ended as well.
    EXPECT_EQ(std::count(target.calls.begin(), target.calls.end(), "EndDoc"), 0);
    EXPECT_EQ(window_->currentSelection().topRow(), 5);
    EXPECT_EQ(PrintStatusDialog::live(), nullptr);
    EXPECT_TRUE(IsWindowEnabled(dialog_));
    EXPECT_TRUE(IsWindowEnabled(window_->hwnd()));
}

TEST_F(PrintJobTest, AFailedEndDocIsAPrinterErrorAndAFailedStartDocSaysWhy) {
    compare("one\r\n", "two\r\n");
    {
        DibPageTarget target;
        target.endDocResult = 0;
        PrinterWindow job(window_->printOwner(), window_->currentSelection(), *printer_);
        job.layOut(target);
        EXPECT_EQ(job.runJob(target, dialog_, 0, 0), "Printing failed (printer error)");
    }
    DibPageTarget target;
    target.startDocResult = 0;
    PrinterWindow job(window_->printOwner(), window_->currentSelection(), *printer_);
    job.layOut(target);
    // The target sets no error code of its own, so this one, number 5, is what runJob finds when
    // StartDoc fails. The text after the number comes from the system and varies with its
    // language, so only the start is compared.
    SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_EQ(job.runJob(target, dialog_, 0, 0).rfind("Error (5): ", 0), 0u);
    // Nothing follows the refused StartDoc: no page and no AbortDoc, since no document was begun.
    EXPECT_EQ(target.calls.size(), 1u);
}

// The page every job test prints on: a printer, top row first in memory, and
// what GDI draws is what the pixels say.
TEST(MemoryPrinterPageTest, DrawsTopDownAsAPrinter) {
    MemoryPrinterPage page(40, 30);
    EXPECT_TRUE(page.context().isPrinter());
    EXPECT_EQ(page.context().hdc(), page.dc());
    EXPECT_EQ(page.size().cx, 40);
    EXPECT_EQ(page.size().cy, 30);
    // Three different bytes, so that a swapped colour channel would show.
    page.fill(0x123456u);
    // The lower edge is not part of the rectangle: rows 0 and 1 turn red, row 2 keeps the fill.
    page.context().fillRect(RECT{0, 0, 40, 2}, RGB(255, 0, 0));
    GdiFlush();
    // Red is 0xFF0000 in a pixel although RGB(255, 0, 0) is 0x0000FF as a COLORREF. Were the rows
    // stored bottom up, the red would show at row 29 instead of row 0.
    const struct {
        int x;
        int y;
        uint32_t color;
    } cases[] = {{0, 0, 0xFF0000u}, {39, 1, 0xFF0000u}, {0, 2, 0x123456u}, {39, 29, 0x123456u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(page.pixel(c.x, c.y), c.color);
    }
}

}  // namespace
