#pragma once
// How far a vertical scroll command moves the view.
#include <cstdint>

struct ScrollContext;

// Codes beyond the scroll bar's: the next and previous difference.
inline constexpr int scroll_next_difference = 150;
inline constexpr int scroll_previous_difference = 151;

struct VerticalScroll {
    int32_t rows = 0;           // delta of the top row, in shown rows
    bool force = false;         // repaint even when nothing moves
    bool resetColumn = false;   // back to the first column
    bool nothingFound = false;  // the view beeps

    static VerticalScroll compute(const ScrollContext& context, int code, int32_t thumb);
};
