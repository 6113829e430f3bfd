#pragma once
// The printer the main window prints on: the chosen printer, its page set-up
// and font kept in the settings, turned into the DEVMODE and DEVNAMES blocks
// of the print dialogs, printer device contexts, and the three fonts a
// printed page is drawn with, measured on the printer itself.
#include <windows.h>
#include <commdlg.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "settings/printer_settings.h"
#include "util/win_error.h"

class PrnDeviceContext;
class ScopedFont;

// An open printer, closed with ClosePrinter when it goes.
class PrinterHandle {
public:
    explicit PrinterHandle(HANDLE printer) : printer_(printer) {}
    ~PrinterHandle();
    PrinterHandle(PrinterHandle&& other) noexcept : printer_(std::exchange(other.printer_, nullptr)) {}
    PrinterHandle& operator=(PrinterHandle&&) = delete;
    PrinterHandle(const PrinterHandle&) = delete;
    PrinterHandle& operator=(const PrinterHandle&) = delete;
    HANDLE get() const noexcept { return printer_; }

private:
    HANDLE printer_;
};

// Where the printer settings are kept: the stored record, and the save that
// writes it out.
struct PrinterStore {
    PrinterSettings& settings;
    std::function<void()> save;
};

class Printer {
public:
    // The face a printer font falls back to when the printer has not the chosen one.
    static constexpr const wchar_t* kFallbackFace = L"Courier New";
    // The print dialog offers at most this many pages.
    static constexpr int kMaxDialogPages = 65535;
    static constexpr int kHeaderPoints = 8;

    // The common dialog calls; tests answer them in place of the system's.
    using PrintDialogCall = std::function<BOOL(PRINTDLGW& request)>;
    // Returns the previous call; an empty one restores PrintDlgW.
    static PrintDialogCall setPrintDialogCall(PrintDialogCall call);
    // PrintDlgW, or the call a test put in its place.
    static BOOL runPrintDialog(PRINTDLGW& request);

    explicit Printer(PrinterStore store);
    ~Printer();
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;

    void loadSettings();
    // Copies the working settings into the stored record and saves it.
    void storeSettings();
    // Makes the remembered printer current, else the system's default one,
    // and measures the fonts. False when there is no printer at all: nothing
    // is stored then.
    bool prepare(HWND owner);
    HGLOBAL buildDevMode(HWND owner);
    HGLOBAL buildDevNames() const;
    // Null without a device (see hasDevice) or when CreateDCW fails.
    HDC createDC();
    bool hasDevice() const noexcept { return dialog_.hDevMode != nullptr; }
    void takeDevice(HGLOBAL devMode, HGLOBAL devNames);
    // 1 Print, 0 cancelled, -1 the dialog could not be shown.
    int showPrintDialog(HWND owner, int pageCount);
    bool chooseFont(HWND owner);
    // Throws WindowsError when a font cannot be made.
    void updateFonts(PrnDeviceContext& target);
    void createHeaderFonts(int dpi);
    std::string fontDescription();
    std::variant<PrinterHandle, WinError> openPrinter(const std::string& name) const;

    PrinterSettings& working() { return working_; }
    PRINTDLGW& dialogRecord() { return dialog_; }
    const std::shared_ptr<ScopedFont>& textFont() const { return textFont_; }
    const std::shared_ptr<ScopedFont>& headerFont() const { return headerFont_; }
    const std::shared_ptr<ScopedFont>& lineNumberFont() const { return lineNumberFont_; }
    const TEXTMETRICA& textMetrics() const { return textMetrics_; }
    int32_t measuredPointSize() const { return measuredPointSize_; }
    int32_t firstPage() const { return firstPage_; }
    int32_t lastPage() const { return lastPage_; }

private:
    // The device in the two blocks copied into the working settings.
    void readDevice(HGLOBAL devMode, HGLOBAL devNames);
    HFONT makeTextFont(int height) const;

    std::shared_ptr<ScopedFont> textFont_;
    std::shared_ptr<ScopedFont> headerFont_;
    std::shared_ptr<ScopedFont> lineNumberFont_;
    TEXTMETRICA textMetrics_{};
    PrinterStore store_;
    PRINTDLGW dialog_{};
    PrinterSettings working_;
    std::string fontDescription_;
    int32_t measuredPointSize_ = 0;
    int32_t firstPage_ = 0;
    int32_t lastPage_ = 0;
};
