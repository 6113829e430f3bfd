#pragma once
// The colours a comparison view paints its rows with: the filler of cells
// where a side has no line, four editable text/background pairs, and a dim
// pair derived from them for folder rows whose content is not yet confirmed.
#include <windows.h>

#include <string_view>

struct ColorScheme;

struct ColorPair {
    COLORREF text = 0;
    COLORREF background = 0;
    // The scheme that holds this pair, so code holding only a pair reaches the filler.
    ColorScheme* scheme = nullptr;
};

struct ColorScheme {
    COLORREF filler = RGB(200, 200, 200);
    ColorPair normal;
    ColorPair difference;
    ColorPair inlineDiff;
    ColorPair modified;
    ColorPair dim;

    ColorScheme() { setDefaults(*this); }
    // A raw copy would leave the pair pointers aimed at the source: copies go
    // through assign, which keeps this scheme's own filler.
    ColorScheme(const ColorScheme& other) : filler(other.filler) { assign(other); }
    ColorScheme& operator=(const ColorScheme& other) {
        if (this != &other)
            assign(other);
        return *this;
    }

    static ColorScheme& setDefaults(ColorScheme& scheme);
    // Copies the four editable pairs (not the filler) and derives dim again.
    void assign(const ColorScheme& other);
    void deriveDim();

    // "R G B" as three decimal integers; black when any of them cannot be read.
    static COLORREF parseColor(std::string_view text);
    static std::string formatColor(COLORREF color);
};
