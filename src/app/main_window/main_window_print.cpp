// Print: the printer is made current on the first Print command. A machine
// without any printer gets a plain answer, and the window stays usable.
#include "app/main_window/main_window.h"
#include "print/print_owner.h"
#include "print/printer.h"
#include "print/printer_dialog.h"

namespace {
constexpr char kNoPrinterText[] = "No printer is installed. Add a printer in Windows and choose Print again.";
}  // namespace

PrintOwner MainWindow::printOwner() {
    return {statusOwner(), viewSettings(), title};
}

void MainWindow::print() {
    if (!printer_)
        printer_ = std::make_unique<Printer>(printerStore());
    EnableWindow(hwnd_, FALSE);
    struct Enable {
        HWND window;
        ~Enable() { EnableWindow(window, TRUE); }
    } enable{hwnd_};
    if (!printerPrepared_) {
        if (!printer_->prepare(hwnd_)) {
            EnableWindow(hwnd_, TRUE);
            host_->messageBox(kNoPrinterText, title, MB_ICONINFORMATION);
            return;
        }
        printerPrepared_ = true;
    }
    PrinterDialog dialog(printOwner(), currentSelection(), *printer_);
    dialog.openModal();
}
