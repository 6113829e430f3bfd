/*
 * Takes a comparison from layout to spooler. print lays the pages out on a printer context to
 * learn their number, asks for a range, lays them out again if the print dialog returned a context
 * of its own, and passes the target to runJob. runJob needs that layout: it walks the selection a
 * page at a time by moving its top row, and puts the old top row back afterwards. The abort
 * procedure is handed no job object, so it finds the running job's status dialog through one
 * static pointer.
 */
#include "print/printer_window.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "compare/item_selection.h"
#include "gui/message_box.h"
#include "print/print_target.h"
#include "print/printer.h"
#include "print/prn_device_context.h"
#include "util/str.h"
#include "util/win_error.h"

namespace {

constexpr int kDateTimeChars = 64;
// A screen scheme whose normal background is at least this bright (0..255)
// is printed as it is; a darker one would print as a black page.
constexpr int kLightBackground = 128;
constexpr char kNoPrinterText[] = "No printer is installed. Add a printer in Windows and choose Print again.";

// Returned by reference so that the dialog's constructor and destructor can set it; null while no
// job runs.
PrintStatusDialog*& live_print_status() {
    static PrintStatusDialog* dialog = nullptr;
    return dialog;
}

// The weights add up to 1000, which keeps the result in 0..255. Pure green gives 587 * 255 / 1000
// = 149 and counts as light, pure red gives 76 and does not.
bool is_light(COLORREF color) {
    const int luma = (299 * GetRValue(color) + 587 * GetGValue(color) + 114 * GetBValue(color)) / 1000;
    return luma >= kLightBackground;
}

// Why a page call failed; empty when the user or the program stopped it.
std::string page_failure_text(int result, bool aborted) {
    if (aborted)
        return {};
    switch (result) {
    case SP_OUTOFMEMORY: return "Printing failed: not enough memory for spooling";
    case SP_OUTOFDISK: return "Printing failed: not enough disk space for spooling";
    case SP_USERABORT:
    case SP_APPABORT: return {};
    default: return "Printing failed (printer error)";
    }
}

}  // namespace

std::string print_date_time_text() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    wchar_t date[kDateTimeChars]{};
    wchar_t time[kDateTimeChars]{};
    GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &now, nullptr, date, kDateTimeChars, nullptr);
    GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, TIME_NOSECONDS, &now, nullptr, time, kDateTimeChars);
    return str::to_utf8(std::wstring(date) + L" " + time);
}

// TRUE lets the job go on, FALSE stops it. The flag is read again after the poll, since the poll
// may be what handles the Cancel.
BOOL CALLBACK print_abort_proc(HDC, int) {
    PrintStatusDialog* status = PrintStatusDialog::live();
    if (status == nullptr)
        return TRUE;
    // The status dialog's own pump: its keys, the main window's hold and the
    // quit message are handled as during any other long operation.
    if (!status->aborted())
        status->poll();
    return status->aborted() ? FALSE : TRUE;
}

PrintStatusDialog::PrintStatusDialog(StatusOwner owner) : StatusDialog(owner, 1) {
    live_print_status() = this;
}

PrintStatusDialog::~PrintStatusDialog() {
    if (live_print_status() == this)
        live_print_status() = nullptr;
}

PrintStatusDialog* PrintStatusDialog::live() {
    return live_print_status();
}

// The date and time are read once here, so every page of the job shows the same text.
PrinterWindow::PrinterWindow(PrintOwner owner, ItemSelection& selection, Printer& printer)
    : DiffWindow(owner.view, nullptr),
      printOwner_(std::move(owner)),
      selection_(selection),
      printer_(printer),
      dateTime_(print_date_time_text()) {
    ColorScheme::setDefaults(printColors_);
    const ColorScheme& screen = options().palette;
    if (is_light(screen.normal.background))
        printColors_ = screen;
    takePrinterFonts();
    setModel(&selection_);
}

PrinterWindow::~PrinterWindow() {
    setModel(nullptr);
}

// The cap is one less than the page holds because row 0 counts too: with 50 rows per page,
// visibleRows_ is at most 49. The cache gets the same limit as the painter.
void PrinterWindow::relayout() {
    DiffWindow::relayout();
    // The painter draws the cached rows 0 through visibleRows_.
    visibleRows_ = std::min(visibleRows_, metrics_.rowsPerPage - 1);
    rowCache_.visibleRows = visibleRows_;
}

void PrinterWindow::takePrinterFonts() {
    setFonts(printer_.textFont(), printer_.headerFont());
    setLineNumberFont(printer_.lineNumberFont());
}

bool PrinterWindow::hideMatching() const {
    return (options().compare.flags & compare_flags::ShowMatching) == 0;
}

void PrinterWindow::setPageStatus(int32_t page, int32_t pages) {
    StatusSegments segments;
    segments.push_back(StatusSegment{fmt::format("Page {} of {}", page, pages)});
    segments.push_back(StatusSegment{dateTime_});
    setStatusSegments(std::move(segments));
}

int32_t PrinterWindow::layOut(IPrintTarget& target) {
    DeviceContext& context = target.context();
    measure(context);
    const SIZE page = target.pageSize();
    resize(page.cx, page.cy);
    context.setPaintRect(RECT{0, 0, page.cx, page.cy});
    const bool hide = hideMatching();
    int64_t shown = 0;
    // Counts just the rows that will be printed: all of them or, with matching rows hidden, those
    // marked different or near a difference.
    for (const DiffRow& row : selection_.table().rows) {
        if (!hide || (row.flags & (RowFlags::Different | RowFlags::NearDifference)) != 0)
            ++shown;
    }
    const int64_t perPage = metrics().rowsPerPage;
    // Rounds up: 101 shown rows at 50 a page give (101 + 49) / 50 = 3 pages. An empty table, or a
    // page too small for a single row, still counts as one page.
    pages_ = perPage > 0 ? static_cast<int32_t>(std::max<int64_t>(1, (shown + perPage - 1) / perPage)) : 1;
    return pages_;
}

std::string PrinterWindow::runJob(IPrintTarget& target, HWND dialog, int32_t first, int32_t last) {
    // A range outside the document is pulled into it: pages 5 to 3 of a 4-page document become 4
    // to 4. A first page of zero or less prints everything.
    if (first > 0) {
        first = std::min(first, pages_);
        last = std::min(std::max(last, first), pages_);
    } else {
        first = 1;
        last = pages_;
    }
    std::string left = selection_.item(0).displayName();
    if (left.empty())
        left = str::path_to_utf8(selection_.item(0).path());
    std::string right = selection_.item(1).displayName();
    if (right.empty())
        right = str::path_to_utf8(selection_.item(1).path());
    std::string name = left.empty() && right.empty() ? "" : fmt::format("Corvanta: {} \xE2\x86\x94 {}", left, right);
    if (name.empty())
        name = "Corvanta";
    if (target.startDoc(str::to_utf16(name)) <= 0) {
        // Read before EnableWindow, which could change the thread's last error.
        std::string error = WinError::fromLastError().text;
        EnableWindow(dialog, TRUE);
        return error;
    }

    const int32_t savedTop = selection_.topRow();
    bool success = false;
    std::string message;
    // Made before the abort procedure is set, so that the procedure finds it from its first call.
    // It is held by pointer because it has to go before endDoc, not at the end of the function.
    auto status = std::make_unique<PrintStatusDialog>(printOwner_.status);
    try {
        status->setStep("Print");
        if (const int result = target.setAbortProc(&print_abort_proc); result < 0) {
            message = page_failure_text(result, status->aborted());
        } else {
            selection_.setTopRow(0);
            refreshRows();
            const bool hide = hideMatching();
            const int32_t perPage = metrics().rowsPerPage;
            int32_t shownPage = 0;
            // i is the page reached in the document, n the number of the next page to print. For
            // pages 3 to 5, n stays 1 until page 3 is drawn and is 4 after page 5.
            for (int32_t i = 1, n = 1;;) {
                if (i >= first) {
                    setPageStatus(i, pages_);
                    int result = target.startPage();
                    if (result > 0) {
                        paint(target.context());
                        result = target.endPage();
                    }
                    // Covers both calls: a page that could not be started is neither painted nor
                    // ended.
                    if (result <= 0) {
                        message = page_failure_text(result, status->aborted());
                        break;
                    }
                    ++n;
                }
                if (i >= last) {
                    success = true;
                    break;
                }
                const int32_t top = selection_.topRow();
                const int32_t next = selection_.nextDifference(top, perPage, hide);
                const int32_t distance = next > 0 ? selection_.table().shownDistance(top, next, hide) : 0;
                // Less than a full page of shown rows to move on by ends the job as a success,
                // even before page `last`. Having no next row counts as a distance of 0.
                if (distance < perPage) {
                    success = true;
                    break;
                }
                // Hidden rows count in next - top but not in distance: going from row 0 to row 120
                // over 50 shown rows shifts the cache by 50.
                const int32_t moved = std::min(next - top, distance);
                selection_.setTopRow(next);
                if (i + 1 >= first) {
                    rowCache().shift(moved);
                    refreshRows();
                } else {
                    // Pages before the range are walked, not drawn: their
                    // rows are never read.
                    rowCache().clearAll();
                }
                // With perPage at 0 a distance of 0 gets past the test above; without this stop
                // the loop would print the same rows again.
                if (moved == 0) {
                    success = true;
                    break;
                }
                ++i;
                // Walking to the range leaves the text as it is: redrawn per
                // page it would cost more than the walk.
                if (n != shownPage) {
                    status->setMessage(fmt::format("Print Page {}", n));
                    shownPage = n;
                }
                // The total is the size of the range, 3 for pages 3 to 5. Stopping here leaves
                // success false and the message empty, so the document is dropped without an error
                // box.
                if (status->progress(last - first + 1, n))
                    break;
            }
        }
    } catch (const std::exception& e) {
        // The document is never left half sent: it is dropped, and the user told why.
        success = false;
        message = fmt::format("Printing failed: {}", e.what());
    }
    // Kept in a local because the status dialog is gone when the result of endDoc is judged.
    const bool aborted = status->aborted();
    // The dialog takes the activation back from the progress dialog as it
    // goes, which a disabled dialog cannot.
    EnableWindow(dialog, TRUE);
    status.reset();
    if (success) {
        // Only EndDoc tells whether the spooler took the job.
        if (target.endDoc() <= 0 && !aborted)
            message = "Printing failed (printer error)";
    } else {
        target.abortDoc();
    }
    selection_.setTopRow(savedTop);
    EnableWindow(dialog, TRUE);
    return message;
}

// True closes the calling dialog, so it is also the answer after an error that has been shown.
bool PrinterWindow::print(HWND dialog) {
    HDC dc = printer_.createDC();
    if (dc == nullptr) {
        if (!printer_.hasDevice())
            win::message_box(dialog, kNoPrinterText, printOwner_.title, MB_ICONINFORMATION);
        else
            win::message_box(dialog, WinError::fromLastError().text, "Error", MB_ICONERROR);
        return true;
    }
    auto target = std::make_unique<GdiPrintTarget>(std::make_unique<PrnDeviceContext>(dc));
    takePrinterFonts();
    // This first layout supplies the page count that the print dialog offers.
    layOut(*target);
    const int chosen = printer_.showPrintDialog(dialog, pages_);
    if (chosen < 0) {
        win::message_box(dialog, "Cannot open the print dialog", "", MB_ICONERROR);
        return true;
    }
    if (chosen == 0)
        return false;
    EnableWindow(dialog, FALSE);
    // Turns the dialog back on whichever way the function is left, an exception included.
    struct Enable {
        HWND window;
        ~Enable() { EnableWindow(window, TRUE); }
    } enable{dialog};
    // The user may have picked another printer or paper in the print dialog, so the fonts are
    // measured on its context, then taken over, then used for a new layout, in that order. The
    // page count can change here; runJob fits the chosen range to the new one.
    if (PRINTDLGW& record = printer_.dialogRecord(); record.hDC != nullptr) {
        target =
            std::make_unique<GdiPrintTarget>(std::make_unique<PrnDeviceContext>(std::exchange(record.hDC, nullptr)));
        printer_.updateFonts(target->printerContext());
        takePrinterFonts();
        layOut(*target);
    }
    const std::string message = runJob(*target, dialog, printer_.firstPage(), printer_.lastPage());
    if (!message.empty())
        win::message_box(dialog, message, "", MB_ICONERROR);
    return true;
}
