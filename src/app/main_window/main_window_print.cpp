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
    if (!printerPrepared_) {
        bool prepared = false;
        {
            // Finding the printer may take a while: no input meanwhile.
            EnableWindow(hwnd_, FALSE);
            struct Enable {
                HWND window;
                ~Enable() { EnableWindow(window, TRUE); }
            } enable{hwnd_};
            prepared = printer_->prepare(hwnd_);
        }
        if (!prepared) {
            host_->messageBox(kNoPrinterText, title, MB_ICONINFORMATION);
            return;
        }
        printerPrepared_ = true;
    }
    // The modal dialog disables the window itself and enables it again before
    // it is destroyed, so the window gets the activation and the keys back (a
    // window still disabled then is left without either).
    PrinterDialog dialog(printOwner(), currentSelection(), *printer_);
    dialog.openModal();
}
