#pragma once
// A print job: the comparison laid out on printer pages by a view of its own
// and printed page by page with the screen's painters, under a progress
// dialog whose Cancel the spooler's abort procedure keeps answering.
#include <windows.h>

#include <memory>
#include <string>

#include "dlg/status_dialog.h"
#include "gui/diff_window.h"
#include "print/print_owner.h"
#include "settings/color_scheme.h"

class IPrintTarget;
class ItemSelection;
class Printer;

// The date and time a page footer shows, in the user's short formats.
std::string print_date_time_text();
// The procedure SetAbortProc gets: pumps the thread's messages while the
// job's status dialog lives, and stops the job once Cancel (or Escape) was
// pressed.
BOOL CALLBACK print_abort_proc(HDC dc, int error);

// The progress of the running job; the abort procedure finds it while it lives.
class PrintStatusDialog : public StatusDialog {
public:
    explicit PrintStatusDialog(StatusOwner owner);
    ~PrintStatusDialog() override;
    static PrintStatusDialog* live();
};

class PrinterWindow : public DiffWindow {
public:
    PrinterWindow(PrintOwner owner, ItemSelection& selection, Printer& printer);
    ~PrinterWindow() override;

    const ColorScheme& colors() const override { return printColors_; }
    // A page shows rowsPerPage whole rows, as many as the job advances by:
    // the screen's partly shown last row would be cut by the footer and
    // printed again on the next page.
    void relayout() override;

    // The whole job on the printer: false only when the user cancelled the
    // print dialog.
    bool print(HWND dialog);
    // Lays the pages out on the target; the number of pages (at least 1).
    int32_t layOut(IPrintTarget& target);
    // Prints pages first..last (0: all) of the laid-out document on the
    // target, which has its fonts. The box to show afterwards, empty for none.
    std::string runJob(IPrintTarget& target, HWND dialog, int32_t first, int32_t last);
    void setPageStatus(int32_t page, int32_t pages);
    int32_t pages() const { return pages_; }

private:
    void takePrinterFonts();
    bool hideMatching() const;

    PrintOwner printOwner_;
    ItemSelection& selection_;
    Printer& printer_;
    ColorScheme printColors_;
    std::string dateTime_;
    int32_t pages_ = 1;
};
