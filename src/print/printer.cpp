/*
 * Keeps the chosen printer, its paper settings and the text font, and builds the device contexts
 * and fonts for printing. Changes are made in working_ and reach store_.settings through
 * storeSettings; loadSettings throws unsaved ones away. prepare should run first: it fills the
 * global blocks in dialog_ from the stored names or from the system's default printer, and
 * createDC gives null until a mode block exists. The two dialogs start from that state and write
 * the user's choice back. A new font passes through updateFonts, which measures it on the printer
 * and may replace it by the fallback face.
 */
#include "print/printer.h"

#include <dlgs.h>
#include <winspool.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "gui/scoped_font.h"
#include "print/prn_device_context.h"
#include "util/global_memory.h"
#include "util/logging.h"
#include "util/str.h"
#include "util/windows_error.h"

namespace {

constexpr int kPointsPerInch = 72;
constexpr size_t kFaceChars = LF_FACESIZE;
// DEVNAMES: four 16-bit words, then the three names with their terminators.
constexpr WORD kDevNamesHeaderChars = 4;
constexpr BYTE kFallbackPitchAndFamily = FIXED_PITCH | FF_MODERN;

// One static slot shared by the Printer objects of the process; while it is empty, runPrintDialog
// calls the system dialog.
Printer::PrintDialogCall& print_dialog_call() {
    static Printer::PrintDialogCall call;
    return call;
}

// A locked global block, unlocked when it goes.
class LockedBlock {
public:
    // A null block and a failed lock both leave data_ null, so as() yields null and the destructor
    // has nothing to unlock.
    explicit LockedBlock(HGLOBAL block) : block_(block), data_(block != nullptr ? GlobalLock(block) : nullptr) {}
    ~LockedBlock() {
        if (data_ != nullptr)
            GlobalUnlock(block_);
    }
    LockedBlock(const LockedBlock&) = delete;
    LockedBlock& operator=(const LockedBlock&) = delete;
    template <class T>
    T* as() const {
        return static_cast<T*>(data_);
    }

private:
    HGLOBAL block_;
    void* data_;
};

void free_block(HGLOBAL& block) {
    if (block != nullptr)
        GlobalFree(block);
    block = nullptr;
}

std::wstring face_of(const LOGFONTW& font) {
    return std::wstring(font.lfFaceName, wcsnlen(font.lfFaceName, kFaceChars));
}

void set_face(LOGFONTW& font, std::wstring_view face) {
    // The whole array is cleared first, so the copy of at most 31 characters ends in a null and
    // nothing of a longer old name stays behind.
    std::fill(std::begin(font.lfFaceName), std::end(font.lfFaceName), L'\0');
    std::copy_n(face.begin(), std::min(face.size(), kFaceChars - 1), font.lfFaceName);
}

// Restores a window's enabled state when it goes.
class EnabledState {
public:
    explicit EnabledState(HWND window) : window_(window), enabled_(window != nullptr && IsWindowEnabled(window)) {}
    // showPrintDialog's Restore calls this when the dialog ends; nothing in this class runs it on
    // destruction.
    void restore() const {
        if (window_ != nullptr)
            EnableWindow(window_, enabled_);
    }

private:
    HWND window_;
    bool enabled_;
};

// The font dialog lists the faces the printer enumerates. A face the printer
// realises under another name (a substitute) is not among them, and the
// dialog then starts at its first face and its smallest size. Once the
// dialog is up its size is set again, and whether the user touches the face
// box is watched, so that OK without a change keeps both.
struct FontDialogStart {
    int points = 0;
    std::wstring face;
    bool faceListed = true;
    bool faceTouched = false;
};

constexpr wchar_t kFontDialogStartProperty[] = L"Corvanta.FontDialogStart";

// WM_INITDIALOG brings the FontDialogStart through lCustData; later messages carry no such
// pointer, so it is kept as a window property. Returning 0 for other messages lets the dialog
// handle them itself.
UINT_PTR CALLBACK font_dialog_hook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        // Null until the setup below has finished, so face changes made while the dialog fills
        // itself are not counted as the user's.
        auto* start = static_cast<FontDialogStart*>(GetPropW(dialog, kFontDialogStartProperty));
        const int code = HIWORD(wParam);
        if (start != nullptr && LOWORD(wParam) == cmb1 && (code == CBN_SELCHANGE || code == CBN_EDITCHANGE))
            start->faceTouched = true;
        return 0;
    }
    if (message == WM_DESTROY) {
        RemovePropW(dialog, kFontDialogStartProperty);
        return 0;
    }
    if (message != WM_INITDIALOG)
        return 0;
    auto* start = reinterpret_cast<FontDialogStart*>(reinterpret_cast<const CHOOSEFONTW*>(lParam)->lCustData);
    start->faceListed = SendDlgItemMessageW(dialog, cmb1, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                            reinterpret_cast<LPARAM>(start->face.c_str())) != CB_ERR;
    HWND sizes = GetDlgItem(dialog, cmb3);
    const std::wstring size = std::to_wstring(start->points);
    const LRESULT index =
        SendMessageW(sizes, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(size.c_str()));
    if (index == CB_ERR) {
        SetWindowTextW(sizes, size.c_str());
    } else if (index != SendMessageW(sizes, CB_GETCURSEL, 0, 0)) {
        // Setting the selection from code sends no notification, so CBN_SELCHANGE is sent by hand
        // to make the dialog take over the new size.
        SendMessageW(sizes, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(cmb3, CBN_SELCHANGE), reinterpret_cast<LPARAM>(sizes));
    }
    // From here on a change of the face is the user's.
    SetPropW(dialog, kFontDialogStartProperty, start);
    // The dialog sets the focus.
    return TRUE;
}

}  // namespace

PrinterHandle::~PrinterHandle() {
    if (printer_ != nullptr)
        ClosePrinter(printer_);
}

Printer::PrintDialogCall Printer::setPrintDialogCall(PrintDialogCall call) {
    return std::exchange(print_dialog_call(), std::move(call));
}

BOOL Printer::runPrintDialog(PRINTDLGW& request) {
    const PrintDialogCall& call = print_dialog_call();
    return call ? call(request) : PrintDlgW(&request);
}

Printer::Printer(PrinterStore store) : store_(std::move(store)) {
    dialog_.lStructSize = sizeof(dialog_);
    dialog_.Flags = PD_RETURNDC;
    dialog_.nCopies = 1;
}

Printer::~Printer() {
    free_block(dialog_.hDevMode);
    free_block(dialog_.hDevNames);
    if (dialog_.hDC != nullptr)
        DeleteDC(dialog_.hDC);
}

void Printer::loadSettings() {
    working_ = store_.settings;
}

void Printer::storeSettings() {
    store_.settings = working_;
    if (store_.save)
        store_.save();
}

bool Printer::prepare(HWND owner) {
    loadSettings();
    free_block(dialog_.hDevMode);
    free_block(dialog_.hDevNames);
    dialog_.hDevMode = buildDevMode(owner);
    if (dialog_.hDevMode != nullptr) {
        dialog_.hDevNames = buildDevNames();
        if (HDC dc = createDC(); dc != nullptr) {
            PrnDeviceContext target(dc);
            updateFonts(target);
            return true;
        }
    }
    // The remembered printer is gone: the system's default, without a dialog.
    const DWORD flags = dialog_.Flags;
    dialog_.Flags |= PD_RETURNDEFAULT;
    // PD_RETURNDEFAULT demands that both handles are null; PrintDlgW fails otherwise.
    free_block(dialog_.hDevMode);
    free_block(dialog_.hDevNames);
    dialog_.hwndOwner = owner;
    runPrintDialog(dialog_);
    // The flag must not stay set, or the next print dialog would return the default printer
    // without being shown.
    dialog_.Flags = flags;
    // The context returned here is not used; createDC makes one below from the device data.
    if (dialog_.hDC != nullptr) {
        DeleteDC(dialog_.hDC);
        dialog_.hDC = nullptr;
    }
    if (dialog_.hDevMode == nullptr) {
        // No printer at all: nothing to store, nothing to measure.
        free_block(dialog_.hDevNames);
        logging::warn("no printer is installed");
        return false;
    }
    // createDC opens the printer named in working_ with the settings of the mode block, so the
    // default's name must be read before it is called.
    readDevice(dialog_.hDevMode, dialog_.hDevNames);
    storeSettings();
    HDC dc = createDC();
    if (dc == nullptr)
        return true;
    PrnDeviceContext target(dc);
    updateFonts(target);
    return true;
}

// Asks the driver three times: for the size of its mode block, for its defaults, and for a merge
// of the remembered orientation and paper into them. On null, prepare turns to the default
// printer.
HGLOBAL Printer::buildDevMode(HWND owner) {
    if (working_.printerName.empty())
        return nullptr;
    auto opened = openPrinter(working_.printerName);
    auto* printer = std::get_if<PrinterHandle>(&opened);
    if (printer == nullptr)
        return nullptr;
    std::wstring name = str::to_utf16(working_.printerName);
    const LONG size = DocumentPropertiesW(owner, printer->get(), name.data(), nullptr, nullptr, 0);
    if (size <= 0)
        return nullptr;
    GlobalMemory block(static_cast<size_t>(size));
    auto* mode = static_cast<DEVMODEW*>(block.lock());
    std::memset(mode, 0, static_cast<size_t>(size));
    mode->dmSize = static_cast<WORD>(size);
    if (DocumentPropertiesW(owner, printer->get(), name.data(), mode, nullptr, DM_OUT_BUFFER) != IDOK)
        return nullptr;
    // dmFields says which settings the driver supports; a remembered value outside the two
    // orientations, or a paper size of 0 or less, leaves the driver's default.
    if ((mode->dmFields & DM_ORIENTATION) != 0 &&
        (working_.orientation == DMORIENT_PORTRAIT || working_.orientation == DMORIENT_LANDSCAPE))
        mode->dmOrientation = static_cast<short>(working_.orientation);
    if ((mode->dmFields & DM_PAPERSIZE) != 0 && working_.paperSize > 0)
        mode->dmPaperSize = static_cast<short>(working_.paperSize);
    // The driver checks the changed fields and brings the rest of the block into line with them.
    if (DocumentPropertiesW(owner, printer->get(), name.data(), mode, mode, DM_IN_BUFFER | DM_OUT_BUFFER) != IDOK)
        return nullptr;
    GlobalUnlock(block.handle);
    block.locked = nullptr;
    // Taking the handle out of the guard passes ownership to the caller, which keeps it in dialog_
    // until free_block.
    return std::exchange(block.handle, nullptr);
}

HGLOBAL Printer::buildDevNames() const {
    if (working_.printerName.empty())
        return nullptr;
    const std::wstring driver = str::to_utf16(working_.driverName);
    const std::wstring device = str::to_utf16(working_.printerName);
    const std::wstring port = str::to_utf16(working_.portName);
    const size_t d = driver.size(), p = device.size(), o = port.size();
    // Offsets count characters, not bytes. With driver winspool (8), device Office (6) and port
    // LPT1: (5) they are 4, 13 and 20, and the block holds 8 + 6 + 5 + 4 + 3 = 26 characters, 52
    // bytes; memset supplies the three terminators.
    const size_t bytes = sizeof(wchar_t) * (d + p + o + kDevNamesHeaderChars + 3);
    GlobalMemory block(bytes);
    auto* names = static_cast<DEVNAMES*>(block.lock());
    std::memset(names, 0, bytes);
    names->wDriverOffset = kDevNamesHeaderChars;
    names->wDeviceOffset = static_cast<WORD>(d + kDevNamesHeaderChars + 1);
    names->wOutputOffset = static_cast<WORD>(d + p + kDevNamesHeaderChars + 2);
    names->wDefault = 0;
    auto* chars = reinterpret_cast<wchar_t*>(names);
    std::copy(driver.begin(), driver.end(), chars + names->wDriverOffset);
    std::copy(device.begin(), device.end(), chars + names->wDeviceOffset);
    std::copy(port.begin(), port.end(), chars + names->wOutputOffset);
    GlobalUnlock(block.handle);
    block.locked = nullptr;
    return std::exchange(block.handle, nullptr);
}

HDC Printer::createDC() {
    if (dialog_.hDevMode == nullptr)
        return nullptr;
    LockedBlock mode(dialog_.hDevMode);
    if (mode.as<DEVMODEW>() == nullptr)
        throw WindowsError::fromLastError("GlobalLock");
    return CreateDCW(nullptr, str::to_utf16(working_.printerName).c_str(), nullptr, mode.as<DEVMODEW>());
}

void Printer::readDevice(HGLOBAL devMode, HGLOBAL devNames) {
    if (devMode != nullptr) {
        LockedBlock block(devMode);
        if (const auto* mode = block.as<DEVMODEW>(); mode != nullptr) {
            // dmDeviceName has room for 32 characters and may hold a shortened name; the name
            // block below, when present, replaces it with the full one.
            working_.printerName =
                str::to_utf8(std::wstring_view(mode->dmDeviceName, wcsnlen(mode->dmDeviceName, CCHDEVICENAME)));
            working_.orientation = mode->dmOrientation;
            working_.paperSize = mode->dmPaperSize;
        }
    }
    if (devNames != nullptr) {
        LockedBlock block(devNames);
        if (const auto* names = block.as<DEVNAMES>(); names != nullptr) {
            const auto* chars = reinterpret_cast<const wchar_t*>(names);
            working_.driverName = str::to_utf8(chars + names->wDriverOffset);
            working_.printerName = str::to_utf8(chars + names->wDeviceOffset);
            working_.portName = str::to_utf8(chars + names->wOutputOffset);
        }
    }
}

void Printer::takeDevice(HGLOBAL devMode, HGLOBAL devNames) {
    readDevice(devMode, devNames);
    storeSettings();
}

int Printer::showPrintDialog(HWND owner, int pageCount) {
    dialog_.hwndOwner = nullptr;
    // Climbs from the owner's root window to the end of the chain of owners; that window is
    // disabled together with the owner, to make the ownerless dialog modal.
    HWND top = owner != nullptr ? GetAncestor(owner, GA_ROOT) : nullptr;
    while (top != nullptr && GetWindow(top, GW_OWNER) != nullptr)
        top = GetWindow(top, GW_OWNER);
    // Both states are read before either window is disabled: owner and top can be the same window,
    // and a later reading would restore it as disabled.
    const EnabledState topState(top);
    const EnabledState ownerState(owner);
    // The system dialog has no owner to hand the activation back to when it
    // goes: the window that was active takes it back, or no window of the
    // program would get the keys.
    struct Restore {
        const EnabledState& owner;
        const EnabledState& top;
        HWND active;
        // Runs on each way out, also when an exception passes. Enabling comes before activating,
        // since the window active at the start may be one of the two disabled here.
        ~Restore() {
            owner.restore();
            top.restore();
            if (active != nullptr && IsWindow(active) && IsWindowEnabled(active) && GetActiveWindow() != active)
                SetActiveWindow(active);
        }
    } restore{ownerState, topState, GetActiveWindow()};
    if (top != nullptr)
        EnableWindow(top, FALSE);
    if (owner != nullptr)
        EnableWindow(owner, FALSE);

    // dialog_ is kept between calls, so a page range chosen last time is cleared first.
    dialog_.Flags &= ~static_cast<DWORD>(PD_PAGENUMS | PD_SELECTION);
    dialog_.Flags |= PD_NOSELECTION | PD_USEDEVMODECOPIESANDCOLLATE;
    const WORD pages = static_cast<WORD>(std::clamp(pageCount, 1, kMaxDialogPages));
    dialog_.nFromPage = 1;
    dialog_.nToPage = pages;
    dialog_.nMinPage = 1;
    dialog_.nMaxPage = pages;
    // CommDlgExtendedError is 0 when the user cancelled: the result is 1 for OK, 0 for cancel and
    // -1 for an error.
    if (!runPrintDialog(dialog_))
        return CommDlgExtendedError() != 0 ? -1 : 0;
    if ((dialog_.Flags & PD_PAGENUMS) != 0) {
        firstPage_ = dialog_.nFromPage;
        lastPage_ = dialog_.nToPage;
    } else {
        // 0 and 0 stand for no range chosen.
        firstPage_ = 0;
        lastPage_ = 0;
    }
    takeDevice(dialog_.hDevMode, dialog_.hDevNames);
    return 1;
}

bool Printer::chooseFont(HWND owner) {
    HDC dc = createDC();
    if (dc == nullptr)
        return false;
    PrnDeviceContext target(dc);
    CHOOSEFONTW request{};
    request.lStructSize = sizeof(request);
    request.hwndOwner = owner;
    request.hDC = dc;
    request.lpLogFont = &working_.font;
    request.iPointSize = 0;
    request.Flags = CF_PRINTERFONTS | CF_INITTOLOGFONTSTRUCT | CF_FIXEDPITCHONLY | CF_FORCEFONTEXIST | CF_ENABLEHOOK;
    request.nFontType = PRINTER_FONTTYPE;
    FontDialogStart start;
    start.points = working_.font.lfHeight;
    start.face = face_of(working_.font);
    request.lpfnHook = &font_dialog_hook;
    request.lCustData = reinterpret_cast<LPARAM>(&start);
    const LOGFONTW before = working_.font;
    // The dialog reads and writes heights at the screen's resolution, also
    // for a printer's fonts.
    HDC screen = GetDC(owner);
    const int screenDpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen != nullptr)
        ReleaseDC(owner, screen);
    // lfHeight holds points in working_ and becomes a character height for the dialog: 10 points
    // at 96 dpi give 10 * 96 / -72, rounded to -13.
    working_.font.lfHeight = MulDiv(working_.font.lfHeight, screenDpi, -kPointsPerInch);
    if (ChooseFontW(&request) == 1) {
        if (!start.faceListed && !start.faceTouched) {
            // The face box was left as the dialog filled it in place of ours.
            set_face(working_.font, start.face);
            working_.font.lfCharSet = before.lfCharSet;
            working_.font.lfPitchAndFamily = before.lfPitchAndFamily;
        }
        // iPointSize is in tenths of a point: 105 becomes 10, the fraction is dropped.
        working_.font.lfHeight = request.iPointSize / 10;
        // Runs before storing, so that the measured size and a fallback face are what gets saved.
        updateFonts(target);
        storeSettings();
        return true;
    }
    // The dialog works on working_.font itself; reloading undoes the height conversion above and
    // whatever else was not stored.
    loadSettings();
    return false;
}

HFONT Printer::makeTextFont(int height) const {
    const LOGFONTW& font = working_.font;
    return CreateFontW(height, 0, 0, 0, font.lfWeight, font.lfItalic, FALSE, FALSE, font.lfCharSet, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, font.lfPitchAndFamily, face_of(font).c_str());
}

void Printer::updateFonts(PrnDeviceContext& target) {
    HDC dc = target.hdc();
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    // A negative height asks for the character size without internal leading: 10 points at 600 dpi
    // give -83.
    const int height = MulDiv(working_.font.lfHeight, dpi, -kPointsPerInch);
    textFont_ = std::make_shared<ScopedFont>(makeTextFont(height));
    HGDIOBJ previous = SelectObject(dc, textFont_->get());
    wchar_t realised[kFaceChars]{};
    GetTextFaceW(dc, static_cast<int>(kFaceChars), realised);
    const std::wstring requested = face_of(working_.font);
    if (lstrcmpiW(realised, requested.c_str()) != 0) {
        logging::warn("printer font '{}' unavailable (GDI gave '{}'); falling back to '{}'", str::to_utf8(requested),
                      str::to_utf8(realised), str::to_utf8(kFallbackFace));
        set_face(working_.font, kFallbackFace);
        working_.font.lfCharSet = DEFAULT_CHARSET;
        working_.font.lfPitchAndFamily = kFallbackPitchAndFamily;
        // Deselected first, because GDI does not delete a font that is still selected into a
        // context.
        SelectObject(dc, previous);
        textFont_ = std::make_shared<ScopedFont>(makeTextFont(height));
    }
    SelectObject(dc, textFont_->get());
    GetTextMetricsA(dc, &textMetrics_);
    SelectObject(dc, previous);
    // Cell height less internal leading is the character height, turned back into points: (94 -
    // 11) * 72 / 600 is 9.96, rounded to 10. The result replaces the requested size in working_.
    measuredPointSize_ = MulDiv(std::abs(textMetrics_.tmHeight) - textMetrics_.tmInternalLeading, kPointsPerInch, dpi);
    working_.font.lfHeight = measuredPointSize_;
    createHeaderFonts(dpi);
}

void Printer::createHeaderFonts(int dpi) {
    headerFont_ = std::make_shared<ScopedFont>(CreateFontW(
        MulDiv(-kHeaderPoints, dpi, kPointsPerInch), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET,
        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS | VARIABLE_PITCH, L"MS Sans Serif"));
    // The line numbers take weight, character set and measured size from the text font, so this
    // must run after updateFonts has set lfHeight.
    LOGFONTW numbers = working_.font;
    set_face(numbers, L"MS Sans Serif");
    numbers.lfHeight = MulDiv(working_.font.lfHeight, dpi, -kPointsPerInch);
    lineNumberFont_ = std::make_shared<ScopedFont>(CreateFontIndirectW(&numbers));
}

std::string Printer::fontDescription() {
    const std::string face = str::to_utf8(face_of(working_.font));
    // Without a measured size above 0 the face stands alone; with one the text reads like "Courier
    // New 10".
    fontDescription_ = measuredPointSize_ > 0 ? fmt::format("{} {}", face, measuredPointSize_) : face;
    return fontDescription_;
}

std::variant<PrinterHandle, WinError> Printer::openPrinter(const std::string& name) const {
    std::wstring wide = str::to_utf16(name);
    HANDLE printer = nullptr;
    // OpenPrinterW takes a writable name, hence the local copy; on failure the error code is read
    // at once, before another call can overwrite it.
    if (!OpenPrinterW(wide.data(), &printer, nullptr))
        return WinError::fromLastError();
    return PrinterHandle(printer);
}
