#pragma once
// The one drawing target of everything the program paints itself: views on
// screen and printed pages. UTF-8 text with font fallback, fills, 3-D edges,
// buttons and pane separators drawn with four cached system-colour pens.
#include <windows.h>

#include <array>
#include <string_view>

#include "gui/gdi_handles.h"

enum class SystemPen { Highlight, Shadow, WindowText, Face };

// Button flags of drawButton and drawButtonEdge.
inline constexpr int button_highlighted = 0x2;  // pressed and highlighted
inline constexpr int button_pressed = 0x4;
inline constexpr int button_right_aligned = 0x8;  // the caller selects TA_RIGHT
inline constexpr int button_arrow_up = 0x40;
inline constexpr int button_arrow_down = 0x80;

// drawText draws at most this many UTF-16 units; textWidth measures all.
inline constexpr int max_drawn_units = 2048;
// The units of `text` that drawText draws: the cap, one less when it would
// cut a surrogate pair.
int drawn_length(std::wstring_view text);

class DeviceContext {
public:
    // Draws on `dc` without owning it: whoever made the context releases it.
    explicit DeviceContext(HDC dc = nullptr) noexcept : dc_(dc) {}
    virtual ~DeviceContext() = default;
    DeviceContext(const DeviceContext&) = delete;
    DeviceContext& operator=(const DeviceContext&) = delete;

    HDC hdc() const noexcept { return dc_; }

    // The part of the target that needs painting, in logical coordinates.
    const RECT& paintRect() const noexcept { return paintRect_; }
    void setPaintRect(const RECT& rect) noexcept { paintRect_ = rect; }

    // The cell width of fallback glyphs in a fixed-pitch font whose metrics
    // give no average width; 8 until a painter sets the text font's.
    int averageCharWidth() const noexcept { return averageCharWidth_; }
    void setAverageCharWidth(int width) noexcept { averageCharWidth_ = width; }

    // A printed page: white bars, black text, no progress bar or badges. Set
    // by the printer target (and tests); a memory context cannot tell.
    bool isPrinter() const noexcept { return printer_; }
    void setPrinter(bool printer) noexcept { printer_ = printer; }

    // SetBkColor and SetTextColor, remembering the colour.
    COLORREF backgroundColor() const noexcept { return backgroundColor_; }
    void setBackgroundColor(COLORREF color);
    COLORREF textColor() const noexcept { return textColor_; }
    void setTextColor(COLORREF color);

    // UTF-8 text at (x, y) under the current text alignment, clipped to
    // `clip`. Opaque fills the whole clip rectangle with the background colour
    // first (an empty text then only fills); otherwise the text is drawn
    // transparently. Throws WindowsError when the text cannot be drawn.
    void drawText(int x, int y, const RECT& clip, std::string_view text, bool opaque);
    // The width drawText gives the text with the selected font; 0 when empty.
    int textWidth(std::string_view text);
    // Right and bottom exclusive. Throws std::runtime_error "CreateSolidBrush failed".
    void fillRect(const RECT& rect, COLORREF color);

    void ensurePens();
    HPEN pen(SystemPen which);
    // From the first point up to, not including, the second.
    void drawLine(SystemPen which, int x1, int y1, int x2, int y2);

    // Rectangles of the edges and buttons are inclusive on all four sides.
    void drawButtonEdge(const RECT& rect, int flags);
    void drawSunkenEdge(const RECT& rect);
    // Shrinks `rect` to the caption area.
    void drawButton(RECT& rect, std::string_view text, int flags);
    void drawSeparatorLines(int x, int top, int bottom);
    void drawSeparator(int x, int top, int bottom);

protected:
    void setHdc(HDC dc) noexcept { dc_ = dc; }

private:
    RECT paintRect_{};
    HDC dc_ = nullptr;
    int averageCharWidth_ = 8;
    bool printer_ = false;
    COLORREF backgroundColor_ = 0;
    COLORREF textColor_ = 0;
    std::array<PenHandle, 4> pens_;
};
