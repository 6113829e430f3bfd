/*
 * Draws text, lines, edges and buttons on a GDI device context and measures text. Text is
 * converted to UTF-16 and, when the selected font lacks a glyph, split into runs that are drawn
 * with substitute fonts; drawing and measuring build that plan the same way. Edges and buttons are
 * made of thin lines in system colours, with pens created on first use and then kept. Text calls
 * rely on the font and the text alignment already set on the device context.
 */
#include "gui/device_context.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "gui/font_cache.h"
#include "gui/font_fallback.h"
#include "util/str.h"
#include "util/windows_error.h"

namespace {

// A column header's sort arrow: a triangle lit from the top left like the
// button, placed after its text (before it when right-aligned) while the
// header is wide enough. All in pixels.
namespace header_arrow {
constexpr int top = 4;  // below the button's inner top
constexpr int width = 8;
constexpr int height = 7;
constexpr int afterText = 10;   // the arrow's start: text width plus this from the inner left
constexpr int beforeText = 18;  // right-aligned: text width plus this before the outer right
constexpr int rightReach = 11;  // the arrow starts at least this far left of the outer right
constexpr int minLeft = 5;      // nearest the arrow comes to the inner left
constexpr int minLeftRightAligned = 3;
}  // namespace header_arrow

// Transparent background for one call, the previous mode restored after.
class TransparentBackground {
public:
    TransparentBackground(HDC dc, bool active) : dc_(active ? dc : nullptr) {
        if (dc_ != nullptr)
            previous_ = SetBkMode(dc_, TRANSPARENT);
    }
    ~TransparentBackground() {
        // SetBkMode returns 0 on failure, and then there is no mode to restore.
        if (dc_ != nullptr && previous_ != 0)
            SetBkMode(dc_, previous_);
    }
    TransparentBackground(const TransparentBackground&) = delete;
    TransparentBackground& operator=(const TransparentBackground&) = delete;

private:
    HDC dc_;
    int previous_ = 0;
};

// Text with a glyph the selected font lacks, split into runs by font.
struct FallbackText {
    LOGFONTW primary{};
    FallbackStyle style;
    std::vector<FontRun> runs;
};

// No plan means the selected font serves the whole text in a single call. Pure ASCII is settled
// without looking at the font.
std::optional<FallbackText> plan_fallback(HDC dc, int averageCharWidth, const wchar_t* text, int count) {
    if (std::none_of(text, text + count, [](wchar_t unit) { return unit >= 0x80; }))
        return std::nullopt;
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    const std::vector<uint8_t> missing = find_missing_glyphs(dc, text, count, metrics);
    if (missing.empty())
        return std::nullopt;

    FallbackText plan;
    GetObjectW(GetCurrentObject(dc, OBJ_FONT), sizeof(plan.primary), &plan.primary);
    plan.style = fallback_style(metrics, averageCharWidth);
    plan.runs = font_fallback_runs(dc, plan.primary, text, count, missing);
    return plan;
}

// Null stands for the font already selected. Substitutes come from the font cache and are not
// deleted here.
HFONT run_font(const FallbackText& plan, const FontRun& run) {
    if (run.face < 0)
        return nullptr;
    return font_cache_get(plan.primary, font_fallback_faces[static_cast<size_t>(run.face)], plan.style.nonAntialiased);
}

int run_width(HDC dc, const FallbackText& plan, const wchar_t* text, const FontRun& run) {
    // Has to agree with grid_spacing, which lays these runs out in cells: 3 characters in cells of
    // 8 pixels take 24, whatever the substitute's own widths.
    if (run.face >= 0 && !plan.style.variablePitch)
        return plan.style.cellWidth * count_characters(text, run.start, run.length);
    SelectedObject selected(dc, run_font(plan, run));
    SIZE size{};
    GetTextExtentPoint32W(dc, text + run.start, run.length, &size);
    return size.cx;
}

// Fallback glyphs of a fixed-pitch font advance by whole cells, so the text
// after them stays on the character grid.
std::vector<INT> grid_spacing(const wchar_t* text, const FontRun& run, int cellWidth) {
    std::vector<INT> spacing(static_cast<size_t>(run.length), cellWidth);
    const int end = run.start + run.length;
    for (int i = run.start; i < end; ++i) {
        // A surrogate pair is one character, so its first unit advances a cell and its second
        // nothing. A pair and one more character in cells of 8 pixels give 8, 0, 8.
        if (is_high_surrogate(text[i]) && i + 1 < end) {
            spacing[static_cast<size_t>(i + 1 - run.start)] = 0;
            ++i;
        }
    }
    return spacing;
}

void draw_runs(HDC dc, int x, int y, const RECT& clip, const wchar_t* text, const FallbackText& plan) {
    // All widths are needed before the first run is drawn, because a right-aligned or centred
    // start depends on the total.
    std::vector<int> widths;
    widths.reserve(plan.runs.size());
    int total = 0;
    for (const FontRun& run : plan.runs) {
        widths.push_back(run_width(dc, plan, text, run));
        total += widths.back();
    }

    // The runs go left to right, so a right or centred reference point
    // becomes the left end of the whole text.
    const UINT align = GetTextAlign(dc);
    const UINT horizontal = align == GDI_ERROR ? TA_LEFT : (align & (TA_LEFT | TA_RIGHT | TA_CENTER));
    int px = x;
    // With x at 100 and a total of 40, centred text starts at 80 and right-aligned text at 60.
    // TA_CENTER contains the TA_RIGHT bit, so the masked value is compared whole.
    if (horizontal == TA_CENTER)
        px = x - total / 2;
    else if (horizontal == TA_RIGHT)
        px = x - total;
    // Each run is drawn from its left end, so the alignment is switched for the loop and put back
    // after it.
    if (horizontal != TA_LEFT)
        SetTextAlign(dc, (align & ~(TA_RIGHT | TA_CENTER)) | TA_LEFT);

    for (size_t r = 0; r < plan.runs.size(); ++r) {
        const FontRun& run = plan.runs[r];
        if (run.face < 0) {
            ExtTextOutW(dc, px, y, ETO_CLIPPED, &clip, text + run.start, static_cast<UINT>(run.length), nullptr);
        } else {
            SelectedObject selected(dc, run_font(plan, run));
            std::vector<INT> spacing;
            if (!plan.style.variablePitch)
                spacing = grid_spacing(text, run, plan.style.cellWidth);
            ExtTextOutW(dc, px, y, ETO_CLIPPED, &clip, text + run.start, static_cast<UINT>(run.length),
                        spacing.empty() ? nullptr : spacing.data());
        }
        px += widths[r];
    }

    if (horizontal != TA_LEFT)
        SetTextAlign(dc, align);
}

}  // namespace

int drawn_length(std::wstring_view text) {
    if (text.size() <= static_cast<size_t>(max_drawn_units))
        return static_cast<int>(text.size());
    // A cut straight after a high surrogate would leave half a character, so that unit is dropped
    // too.
    return is_high_surrogate(text[max_drawn_units - 1]) ? max_drawn_units - 1 : max_drawn_units;
}

void DeviceContext::setBackgroundColor(COLORREF color) {
    SetBkColor(dc_, color);
    backgroundColor_ = color;
}

void DeviceContext::setTextColor(COLORREF color) {
    SetTextColor(dc_, color);
    textColor_ = color;
}

void DeviceContext::drawText(int x, int y, const RECT& clip, std::string_view text, bool opaque) {
    const std::wstring wide = str::to_utf16(text);
    const int count = drawn_length(wide);
    const std::optional<FallbackText> plan = plan_fallback(dc_, averageCharWidth_, wide.c_str(), count);

    if (!plan) {
        TransparentBackground transparent(dc_, !opaque);
        const UINT options = ETO_CLIPPED | (opaque ? ETO_OPAQUE : 0);
        if (!ExtTextOutW(dc_, x, y, options, &clip, wide.c_str(), static_cast<UINT>(count), nullptr))
            throw WindowsError::fromLastError();
        return;
    }

    // The runs are drawn one by one without ETO_OPAQUE, so an empty string fills the whole clip
    // rectangle beforehand.
    if (opaque)
        ExtTextOutW(dc_, x, y, ETO_CLIPPED | ETO_OPAQUE, &clip, L"", 0, nullptr);
    TransparentBackground transparent(dc_, !opaque);
    draw_runs(dc_, x, y, clip, wide.c_str(), *plan);
}

// Split by font like drawText, since a substitute's glyphs can differ in width from the selected
// font's.
int DeviceContext::textWidth(std::string_view text) {
    if (text.empty())
        return 0;
    const std::wstring wide = str::to_utf16(text);
    const int count = static_cast<int>(wide.size());
    const std::optional<FallbackText> plan = plan_fallback(dc_, averageCharWidth_, wide.c_str(), count);
    if (!plan) {
        SIZE size{};
        if (!GetTextExtentPoint32W(dc_, wide.c_str(), count, &size))
            throw WindowsError::fromLastError();
        return size.cx;
    }
    int width = 0;
    for (const FontRun& run : plan->runs)
        width += run_width(dc_, *plan, wide.c_str(), run);
    return width;
}

void DeviceContext::fillRect(const RECT& rect, COLORREF color) {
    BrushHandle brush(CreateSolidBrush(color));
    if (!brush)
        throw WindowsError::fromLastError("CreateSolidBrush failed");
    FillRect(dc_, &rect, brush.get());
}

void DeviceContext::ensurePens() {
    // pen() uses the SystemPen value as index, so this order must match that enumeration. A pen
    // keeps the system colour it was created with.
    static constexpr std::array<int, 4> colors = {COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW, COLOR_WINDOWTEXT, COLOR_BTNFACE};
    for (size_t i = 0; i < pens_.size(); ++i) {
        if (!pens_[i])
            pens_[i].reset(CreatePen(PS_SOLID, 0, GetSysColor(colors[i])));
    }
}

HPEN DeviceContext::pen(SystemPen which) {
    ensurePens();
    return pens_[static_cast<size_t>(which)].get();
}

void DeviceContext::drawLine(SystemPen which, int x1, int y1, int x2, int y2) {
    SelectedObject selected(dc_, pen(which));
    MoveToEx(dc_, x1, y1, nullptr);
    // LineTo leaves out the end point, which is why the edges below run to r + 1 or b + 1 to
    // include a corner.
    LineTo(dc_, x2, y2);
}

void DeviceContext::drawButtonEdge(const RECT& rect, int flags) {
    const int l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
    // Light and dark change places for a highlighted or pressed button, so it looks sunken. The
    // right and bottom lines lie on rect.right and rect.bottom themselves, unlike a FillRect,
    // which stops before them.
    if ((flags & (button_highlighted | button_pressed)) == 0) {
        drawLine(SystemPen::Highlight, l, t, r, t);
        drawLine(SystemPen::Highlight, l, t, l, b);
        drawLine(SystemPen::Shadow, l + 1, b - 1, r, b - 1);
        drawLine(SystemPen::Shadow, r - 1, t + 1, r - 1, b);
        drawLine(SystemPen::WindowText, l, b, r + 1, b);
        drawLine(SystemPen::WindowText, r, t, r, b + 1);
    } else {
        drawLine(SystemPen::WindowText, l, t, r, t);
        drawLine(SystemPen::WindowText, l, t, l, b);
        drawLine(SystemPen::Shadow, l + 1, t + 1, r - 1, t + 1);
        drawLine(SystemPen::Shadow, l + 1, t + 1, l + 1, b - 1);
        drawLine(SystemPen::Face, l + 1, b - 1, r, b - 1);
        drawLine(SystemPen::Face, r - 1, t + 1, r - 1, b);
        drawLine(SystemPen::Highlight, l, b, r + 1, b);
        drawLine(SystemPen::Highlight, r, t, r, b + 1);
    }
}

void DeviceContext::drawSunkenEdge(const RECT& rect) {
    const int l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
    drawLine(SystemPen::Shadow, l, t, r, t);
    drawLine(SystemPen::Shadow, l, t, l, b);
    drawLine(SystemPen::Highlight, l, b, r + 1, b);
    drawLine(SystemPen::Highlight, r, t, r, b + 1);
}

void DeviceContext::drawButton(RECT& rect, std::string_view text, int flags) {
    ensurePens();
    drawButtonEdge(rect, flags);

    // Kept because rect shrinks below, for the caller too, while the arrow is placed from the
    // outer edge. A raised button of 0, 0, 100, 20 leaves 1, 1, 99, 19, a pressed one 2, 2, 99,
    // 19.
    const int outerRight = rect.right;
    const bool pressed = (flags & (button_highlighted | button_pressed)) != 0;
    rect.left += 1;
    rect.top += 1;
    rect.right -= 1;
    rect.bottom -= 1;
    if (pressed) {
        rect.left += 1;
        rect.top += 1;
    }

    setBackgroundColor(GetSysColor(pressed && (flags & button_highlighted) ? COLOR_BTNHIGHLIGHT : COLOR_BTNFACE));
    setTextColor(GetSysColor(COLOR_WINDOWTEXT));
    const bool rightAligned = (flags & button_right_aligned) != 0;
    // The opaque text also paints the button's face, even when the text is empty. For a
    // right-aligned title the caller must have set TA_RIGHT, as x is then the text's right end.
    drawText(rightAligned ? rect.right - 3 : rect.left + 2, rect.top + 1, rect, text, true);

    if ((flags & (button_arrow_up | button_arrow_down)) == 0)
        return;
    const int w = textWidth(text);
    const int left = rect.left;
    const int y0 = rect.top + header_arrow::top;
    int x;
    if (rightAligned) {
        x = std::max(left + header_arrow::minLeftRightAligned, outerRight - w - header_arrow::beforeText);
    } else {
        // With the inner left at 1, a text of 40 pixels puts the arrow at 51. If the outer right
        // is 55, that is past 55 - 11 = 44, so the arrow moves back to 44; in a very narrow header
        // it stops 5 pixels from the inner left.
        x = w + header_arrow::afterText + left;
        if (x > outerRight - header_arrow::rightReach)
            x = std::max(left + header_arrow::minLeft, outerRight - header_arrow::rightReach);
    }
    constexpr int width = header_arrow::width;
    constexpr int height = header_arrow::height;
    constexpr int tip = width / 2;
    if (flags & button_arrow_down) {
        drawLine(SystemPen::Highlight, x + width - 1, y0 + 1, x + tip - 1, y0 + height);
        drawLine(SystemPen::Shadow, x, y0, x + width, y0);
        drawLine(SystemPen::Shadow, x, y0 + 1, x + tip, y0 + height);
    } else {
        drawLine(SystemPen::Highlight, x, y0 + height - 1, x + width, y0 + height - 1);
        drawLine(SystemPen::Highlight, x + width - 1, y0 + height - 2, x + tip - 1, y0 - 1);
        drawLine(SystemPen::Shadow, x, y0 + height - 2, x + tip, y0 - 1);
    }
}

void DeviceContext::drawSeparatorLines(int x, int top, int bottom) {
    drawLine(SystemPen::Highlight, x - 1, top, x - 1, bottom);
    drawLine(SystemPen::Face, x, top, x, bottom);
    drawLine(SystemPen::Shadow, x + 1, top, x + 1, bottom);
}

void DeviceContext::drawSeparator(int x, int top, int bottom) {
    // The whole separator is five pixels wide, x - 2 to x + 2, with the dark outer lines starting
    // one pixel lower than the inner ones.
    drawLine(SystemPen::WindowText, x - 2, top + 1, x - 2, bottom);
    drawLine(SystemPen::WindowText, x + 2, top + 1, x + 2, bottom);
    drawSeparatorLines(x, top, bottom);
}
