#pragma once
// The colours of the run kinds of status and header texts: one table for
// every painter. Badges carry a background of their own.
#include <windows.h>

#include <cstdint>
#include <optional>

struct RunColour {
    COLORREF text = 0;
    // Laid out as a badge: padded on both sides.
    bool badge = false;
    // The badge's rounded background; none on a printer.
    std::optional<COLORREF> fill;
};

// On screen. Plain runs (kind 0, and the kinds past the table) take
// `plainText`, the system's button text colour where painted.
RunColour runColour(uint8_t kind, COLORREF plainText);
// With the system's button text colour for plain runs.
RunColour runColour(uint8_t kind);
// On a printer every run is black and badges keep their place unfilled.
RunColour printedRunColour(uint8_t kind);
