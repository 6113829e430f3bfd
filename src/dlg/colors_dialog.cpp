/*
 * Edits a private copy of a colour scheme and shows the effect at once. Swatch clicks and preset
 * buttons change scheme_ and then call refresh, which invalidates the owner-drawn controls and
 * rewrites the contrast texts; the painting follows later, when WM_DRAWITEM reaches procedure and
 * drawItem reads the same scheme_. One pair index, 0 to 3, links the swatch ids, the ratio ids,
 * the names and the scheme's fields. The caller's scheme is not touched: the result has to be
 * fetched through scheme().
 */
#include "dlg/colors_dialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <utility>

#include "gui/common_choosers.h"
#include "gui/gdi_handles.h"
#include "gui/scoped_font.h"
#include "gui/text_font.h"
#include "util/logging.h"
#include "util/str.h"

namespace {

using ColorsDialogClass = DialogClass<ColorsDialog>;

// In the same order as the cases of pair(), because updateContrast uses one index for both.
constexpr const char* kPairNames[ColorsDialog::kPairCount] = {"Normal", "Difference", "Inline difference", "Modified"};
constexpr COLORREF kSwatchFrame = RGB(96, 96, 96);
// Keeps the focus rectangle clear of the frame and of the second frame drawn one pixel inside it.
constexpr int kFocusInset = 3;
// Where the preview's text starts inside its rectangle.
constexpr int kPreviewLeft = 4;
constexpr int kPreviewTop = 3;
constexpr int kSegmentIndent = 2;
constexpr size_t kRatioBufferChars = 64;

// Turns one sRGB channel, 0 to 255, into linear light. Channel 10 gives 0.0392, still on the
// straight part, so the result is about 0.0030; channel 11 gives 0.0431 and takes the power curve.
double channel_luminance(int channel) {
    const double value = channel / 255.0;
    return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

SIZE text_extent(HDC dc, const std::wstring& text) {
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return size;
}

}  // namespace

double relativeLuminance(COLORREF color) {
    // The three weights add up to 1, which keeps the result between 0 and 1.
    return 0.2126 * channel_luminance(GetRValue(color)) + 0.7152 * channel_luminance(GetGValue(color)) +
           0.0722 * channel_luminance(GetBValue(color));
}

double contrastRatio(COLORREF a, COLORREF b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // The order of the arguments does not matter. White on black gives 1.05 / 0.05 = 21, equal
    // colours give 1, and the added 0.05 keeps the divisor above zero for black.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::string contrastText(double ratio) {
    char buffer[kRatioBufferChars];
    // The unrounded ratio picks the format, so 4.46 prints as 4.5 : 1 and still carries the note
    // that it is below.
    std::snprintf(buffer, sizeof(buffer),
                  ratio >= ColorsDialog::kRecommendedContrast ? "%.1f : 1" : "%.1f : 1  (below 4.5 : 1)", ratio);
    return buffer;
}

std::array<COLORREF, 16>& custom_colors() {
    // Filled with white on the first call. The caller gets a reference, so what the colour chooser
    // writes into the array is there the next time it opens.
    static std::array<COLORREF, 16> colors = [] {
        std::array<COLORREF, 16> white;
        white.fill(RGB(255, 255, 255));
        return white;
    }();
    return colors;
}

ColorsDialog::ColorsDialog(Window* owner, const ColorScheme& scheme, const LOGFONTA& viewFont)
    : Dialog(kTemplateId, owner, &ColorsDialog::procedure), scheme_(scheme), viewFont_(viewFont) {
    // Has to happen before the window is created, since procedure finds its object through this
    // slot.
    previousLive_ = std::exchange(ColorsDialogClass::live(), this);
}

ColorsDialog::~ColorsDialog() {
    if (ColorsDialogClass::live() == this)
        ColorsDialogClass::live() = previousLive_;
}

INT_PTR CALLBACK ColorsDialog::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    ColorsDialog* dialog = ColorsDialogClass::live();
    if (dialog == nullptr)
        return FALSE;
    dialog->bindWindow(window);
    if (message == WM_DRAWITEM) {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (item == nullptr)
            return FALSE;
        // An exception must not escape through the system's code that called this procedure, so a
        // failed drawing is logged and reported as not handled.
        try {
            return dialog->drawItem(*item) ? TRUE : FALSE;
        } catch (const std::exception& e) {
            logging::error("colors dialog drawing failed: {}", e.what());
            return FALSE;
        }
    }
    return dialog->dialogProc(message, wParam, lParam);
}

HFONT ColorsDialog::previewFont() const {
    return previewFont_ != nullptr ? previewFont_->get() : nullptr;
}

ColorPair& ColorsDialog::pair(int index) {
    switch (index) {
    case 0: return scheme_.normal;
    case 1: return scheme_.difference;
    case 2: return scheme_.inlineDiff;
    // Index 3, and also any index outside 0 to 3, gives the modified pair.
    default: return scheme_.modified;
    }
}

void ColorsDialog::setPair(int index, COLORREF text, COLORREF background) {
    ColorPair& target = pair(index);
    target.text = text;
    target.background = background;
    // Runs after both colours are stored, so that it works from the finished pair.
    scheme_.deriveDim();
}

ColorScheme ColorsDialog::highContrastScheme() {
    ColorScheme scheme;
    scheme.normal.text = RGB(255, 255, 255);
    scheme.normal.background = RGB(0, 0, 0);
    scheme.difference.text = RGB(0, 0, 0);
    scheme.difference.background = RGB(255, 255, 0);
    scheme.inlineDiff.text = RGB(255, 255, 255);
    scheme.inlineDiff.background = RGB(128, 0, 0);
    scheme.modified.text = RGB(0, 0, 0);
    scheme.modified.background = RGB(0, 255, 255);
    scheme.deriveDim();
    return scheme;
}

int ColorsDialog::onInitDialog() {
    try {
        // A failure is not fatal: previewFont_ stays null and drawPreview uses the font already
        // selected in the device context.
        previewFont_ = create_text_font(viewFont_);
    } catch (const std::exception& e) {
        logging::warn("colors preview font failed: {}", e.what());
    }
    refresh();
    return 1;
}

void ColorsDialog::refresh() {
    // The text swatches (320 to 323) and background swatches (324 to 327) have adjacent ids, so
    // one loop covers both groups. FALSE skips erasing, as the drawing code fills the whole
    // rectangle itself.
    for (int id = kFirstTextSwatchId; id < kFirstBackgroundSwatchId + kPairCount; ++id)
        InvalidateRect(GetDlgItem(hwnd(), id), nullptr, FALSE);
    InvalidateRect(GetDlgItem(hwnd(), kPreviewId), nullptr, FALSE);
    updateContrast();
}

// Writes a ratio beside each pair and gathers the names of those below the limit. If pairs 1 and 3
// fall short, the summary lists "Difference, Modified". The comparison uses the unrounded ratio,
// as contrastText does, so the two texts agree.
void ColorsDialog::updateContrast() {
    std::string below;
    for (int index = 0; index < kPairCount; ++index) {
        const ColorPair& colors = pair(index);
        const double ratio = contrastRatio(colors.text, colors.background);
        SetDlgItemTextW(hwnd(), kFirstRatioId + index, str::to_utf16(contrastText(ratio)).c_str());
        if (ratio < kRecommendedContrast) {
            if (!below.empty())
                below += ", ";
            below += kPairNames[index];
        }
    }
    const std::string summary =
        below.empty() ? std::string("All pairs reach the 4.5 : 1 contrast recommended for text (WCAG AA).")
                      : "Contrast below 4.5 : 1 (WCAG AA): " + below +
                            ". The colors can be applied anyway; readability may suffer.";
    SetDlgItemTextW(hwnd(), kSummaryId, str::to_utf16(summary).c_str());
}

void ColorsDialog::chooseSwatchColor(int id) {
    // Id 326, for example, is not below 324, so it is a background swatch with index 326 - 324 =
    // 2, the inline difference.
    const bool text = id < kFirstBackgroundSwatchId;
    const int index = id - (text ? kFirstTextSwatchId : kFirstBackgroundSwatchId);
    const ColorPair current = pair(index);
    CHOOSECOLORA request{};
    request.lStructSize = sizeof(request);
    request.hwndOwner = hwnd();
    // CC_RGBINIT makes the chooser start from this colour; the same field holds the choice
    // afterwards.
    request.rgbResult = text ? current.text : current.background;
    request.lpCustColors = custom_colors().data();
    request.Flags = CC_RGBINIT | CC_FULLOPEN;
    // Cancelling or a failure leaves the scheme as it was.
    if (win::choose_color(request) != TRUE)
        return;
    // setPair takes both colours, so the one not being edited is passed back unchanged.
    setPair(index, text ? request.rgbResult : current.text, text ? current.background : request.rgbResult);
    refresh();
}

int ColorsDialog::onCommand(int id, int notifyCode) {
    // OK and Cancel close the dialog whatever the notification code; for the other controls only a
    // click counts, so focus notifications from the swatches do not open the chooser.
    if (notifyCode != BN_CLICKED) {
        if (id == IDOK || id == IDCANCEL) {
            EndDialog(hwnd(), id);
            return 1;
        }
        return 0;
    }
    if (id >= kFirstTextSwatchId && id < kFirstBackgroundSwatchId + kPairCount) {
        chooseSwatchColor(id);
        return 1;
    }
    switch (id) {
    case IDOK:
    // The id becomes the dialog's result. Cancel does not undo the edits in scheme_, so a caller
    // has to look at the result before taking the scheme.
    case IDCANCEL: EndDialog(hwnd(), id); return 1;
    case kLightId:
    case kDefaultsId: {
        ColorScheme defaults;
        ColorScheme::setDefaults(defaults);
        scheme_.assign(defaults);
        refresh();
        return 1;
    }
    case kHighContrastId:
        scheme_.assign(highContrastScheme());
        refresh();
        return 1;
    default: return 0;
    }
}

bool ColorsDialog::drawItem(const DRAWITEMSTRUCT& item) {
    // Unlike in onCommand, the two swatch ranges are tested apart, because each shows a different
    // colour of the pair.
    const int id = static_cast<int>(item.CtlID);
    if (id >= kFirstTextSwatchId && id < kFirstTextSwatchId + kPairCount) {
        drawSwatch(item, pair(id - kFirstTextSwatchId).text);
        return true;
    }
    if (id >= kFirstBackgroundSwatchId && id < kFirstBackgroundSwatchId + kPairCount) {
        drawSwatch(item, pair(id - kFirstBackgroundSwatchId).background);
        return true;
    }
    if (id == kPreviewId) {
        drawPreview(item);
        return true;
    }
    return false;
}

void ColorsDialog::drawSwatch(const DRAWITEMSTRUCT& item, COLORREF color) {
    const BrushHandle fill(CreateSolidBrush(color));
    FillRect(item.hDC, &item.rcItem, fill.get());
    const BrushHandle frame(CreateSolidBrush(kSwatchFrame));
    FrameRect(item.hDC, &item.rcItem, frame.get());
    if ((item.itemState & ODS_SELECTED) != 0) {
        // A second frame one pixel further in makes the border of a pressed swatch look two pixels
        // thick.
        RECT inner = item.rcItem;
        InflateRect(&inner, -1, -1);
        FrameRect(item.hDC, &inner, frame.get());
    }
    // DrawFocusRect inverts pixels, so it comes last, over a freshly filled swatch; drawing it
    // twice would erase it.
    if ((item.itemState & ODS_FOCUS) != 0) {
        RECT focus = item.rcItem;
        InflateRect(&focus, -kFocusInset, -kFocusInset);
        DrawFocusRect(item.hDC, &focus);
    }
}

void ColorsDialog::drawPreview(const DRAWITEMSTRUCT& item) {
    HDC dc = item.hDC;
    const RECT& area = item.rcItem;
    const BrushHandle background(CreateSolidBrush(scheme_.normal.background));
    FillRect(dc, &area, background.get());
    // The old font is kept and selected again at the end, so the control's device context does not
    // go on holding the dialog's font.
    HGDIOBJ previousFont = previewFont_ != nullptr ? SelectObject(dc, previewFont_->get()) : nullptr;
    TEXTMETRICW metrics{};
    // Measured after the font is selected, or the line height would belong to another font.
    GetTextMetricsW(dc, &metrics);
    const int lineHeight = metrics.tmHeight + metrics.tmExternalLeading;
    const int x = area.left + kPreviewLeft;
    int y = area.top + kPreviewTop;

    // The full width from x to the right edge; returns where the next segment starts.
    const auto fullWidth = [&](const wchar_t* text, const ColorPair& colors, int left) {
        const std::wstring wide(text);
        SetTextColor(dc, colors.text);
        SetBkColor(dc, colors.background);
        RECT clip{left, y, area.right, y + lineHeight};
        // ETO_OPAQUE fills the whole clip rectangle, which colours the row up to the right edge
        // even where the text is shorter.
        ExtTextOutW(dc, left + kSegmentIndent, y, ETO_CLIPPED | ETO_OPAQUE, &clip, wide.c_str(),
                    static_cast<UINT>(wide.size()), nullptr);
        return left + kSegmentIndent + text_extent(dc, wide).cx;
    };
    // Colours just the area behind its own text, so a segment can be laid over a row that
    // fullWidth has already filled. Returns the x where the next segment starts.
    const auto textWidth = [&](const wchar_t* text, const ColorPair& colors, int left) {
        const std::wstring wide(text);
        const SIZE size = text_extent(dc, wide);
        SetTextColor(dc, colors.text);
        SetBkColor(dc, colors.background);
        RECT clip{left, y, left + size.cx, y + size.cy};
        ExtTextOutW(dc, left, y, ETO_CLIPPED | ETO_OPAQUE, &clip, wide.c_str(), static_cast<UINT>(wide.size()),
                    nullptr);
        return left + size.cx;
    };

    // A line is drawn only if it fits completely. With a line height of 16 and an area from 0 to
    // 40, the lines end at 19, 35 and 51, so the third is left out.
    if (area.bottom >= y + lineHeight) {
        fullWidth(L"Common text, the same on both sides", scheme_.normal, x);
        y += lineHeight;
        if (area.bottom >= y + lineHeight) {
            // The full-width segment must come first: its fill would cover the other two. Each
            // call passes on the x where the next one begins.
            int next = fullWidth(L"Different text with an ", scheme_.difference, x);
            next = textWidth(L"inline difference", scheme_.inlineDiff, next);
            textWidth(L" marked", scheme_.difference, next);
            y += lineHeight;
            if (area.bottom >= y + lineHeight)
                fullWidth(L"Text modified in this session", scheme_.modified, x);
        }
    }
    if (previousFont != nullptr)
        SelectObject(dc, previousFont);
}
