/*
 * Carries the print settings between the controls and the printer, and starts the job.
 * onInitDialog copies the working settings into the controls, and runs again after the font or
 * set-up dialog, which may have changed them. applyOrientation goes the other way and has to come
 * before a job or the set-up dialog, so that both start from the boxes as the user left them.
 */
#include "print/printer_dialog.h"

#include <commdlg.h>

#include <utility>

#include "print/printer.h"
#include "print/printer_window.h"
#include "print/prn_device_context.h"
#include "util/str.h"

namespace {
using PrinterDialogClass = DialogClass<PrinterDialog>;
}  // namespace

PrinterDialog::PrinterDialog(PrintOwner owner, ItemSelection& selection, Printer& printer)
    : Dialog(kTemplateId, &owner.status.window, &PrinterDialogClass::procedure),
      printOwner_(std::move(owner)),
      selection_(selection),
      printer_(printer) {
    // The pointer replaced here is kept so that the destructor can put it back.
    previousLive_ = std::exchange(PrinterDialogClass::live(), this);
}

PrinterDialog::~PrinterDialog() {
    // A dialog that took the place later keeps it.
    if (PrinterDialogClass::live() == this)
        PrinterDialogClass::live() = previousLive_;
}

int PrinterDialog::onInitDialog() {
    SetDlgItemTextW(hwnd(), kFontId, str::to_utf16(printer_.fontDescription()).c_str());
    const int32_t orientation = printer_.working().orientation;
    CheckDlgButton(hwnd(), kLandscapeId, orientation == DMORIENT_LANDSCAPE ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(hwnd(), kPortraitId, orientation == DMORIENT_PORTRAIT ? BST_CHECKED : BST_UNCHECKED);
    return 1;
}

int PrinterDialog::onCommand(int id, int) {
    switch (id) {
    case IDCANCEL: EndDialog(hwnd(), 0); return 1;
    case kChooseFontId:
        printer_.chooseFont(hwnd());
        onInitDialog();
        return 0;
    case kPrintId: {
        applyOrientation();
        PrinterWindow job(printOwner_, selection_, printer_);
        // False means the print dialog was cancelled, and this one stays open for another try. A
        // failed job returns true and closes it too, its message already shown.
        if (job.print(hwnd()))
            EndDialog(hwnd(), IDOK);
        return 1;
    }
    case kSetupId:
        applyOrientation();
        printSetup();
        onInitDialog();
        return 0;
    default: return 0;
    }
}

// Anything but a checked landscape box counts as portrait. The DEVMODE block gets the same value,
// when there is one, so that the two agree.
void PrinterDialog::applyOrientation() {
    const int32_t orientation =
        IsDlgButtonChecked(hwnd(), kLandscapeId) == BST_CHECKED ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    printer_.working().orientation = orientation;
    PRINTDLGW& record = printer_.dialogRecord();
    if (record.hDevMode == nullptr)
        return;
    if (auto* mode = static_cast<DEVMODEW*>(GlobalLock(record.hDevMode)); mode != nullptr) {
        mode->dmOrientation = static_cast<short>(orientation);
        GlobalUnlock(record.hDevMode);
    }
}

void PrinterDialog::printSetup() {
    PRINTDLGW& record = printer_.dialogRecord();
    record.hwndOwner = hwnd();
    // The record is shared with the Print dialog, so PD_PRINTSETUP is set for this one call and
    // the old flags are put back, confirmed or not.
    const DWORD flags = record.Flags;
    record.Flags |= PD_PRINTSETUP;
    const BOOL confirmed = Printer::runPrintDialog(record);
    record.Flags = flags;
    if (!confirmed)
        return;
    printer_.takeDevice(record.hDevMode, record.hDevNames);
    // The context is moved out of the record: target deletes it, and a later job cannot pick up
    // the dead handle.
    if (record.hDC != nullptr) {
        PrnDeviceContext target(std::exchange(record.hDC, nullptr));
        printer_.updateFonts(target);
    }
}
