/*
 * Ties the controls of one dialog template to the printer and the selection. Both are held by
 * reference, so they must outlive the dialog.
 */
#pragma once
// The "Print" dialog: the printer font, the page orientation, the printer
// set-up, and Print, which runs the job.
#include <windows.h>

#include "dlg/dialog.h"
#include "print/print_owner.h"

class ItemSelection;
class Printer;

class PrinterDialog : public Dialog {
public:
    // The template and control numbers must agree with the dialog resource.
    static constexpr uint16_t kTemplateId = 11;
    static constexpr int kFontId = 310;
    static constexpr int kChooseFontId = 311;
    static constexpr int kPortraitId = 312;
    static constexpr int kLandscapeId = 313;
    static constexpr int kPrintId = 314;
    static constexpr int kSetupId = 315;

    PrinterDialog(PrintOwner owner, ItemSelection& selection, Printer& printer);
    ~PrinterDialog() override;

    int onInitDialog() override;
    int onCommand(int id, int notifyCode) override;
    // Saves the checked orientation to the working settings and the DEVMODE block.
    void applyOrientation();

private:
    void printSetup();

    EditText font_{*this, kFontId};
    DialogItem portrait_{*this, kPortraitId};
    DialogItem landscape_{*this, kLandscapeId};
    PrintOwner printOwner_;
    ItemSelection& selection_;
    Printer& printer_;
    // The live dialog this one replaced, null if there was none.
    PrinterDialog* previousLive_ = nullptr;
};
