#pragma once
// Turns wheel deltas into whole rows. A notch of 120 is one row; smaller
// steps (touchpads, fine wheels) add up until they make a row, and what is
// left is dropped when the direction turns.
#include <cstdint>

class WheelSteps {
public:
    static constexpr int32_t notch = 120;

    // Rows to scroll, down positive, for one WM_MOUSEWHEEL delta (up positive).
    int32_t rows(int32_t delta) {
        if ((delta > 0 && remainder_ < 0) || (delta < 0 && remainder_ > 0))
            remainder_ = 0;
        remainder_ += delta;
        const int32_t whole = remainder_ / -notch;
        remainder_ += whole * notch;
        return whole;
    }
    // With Ctrl a row becomes a page (at least one row).
    int32_t rows(int32_t delta, bool ctrl, int32_t rowsPerPage) {
        const int32_t whole = rows(delta);
        return ctrl ? whole * (rowsPerPage > 1 ? rowsPerPage : 1) : whole;
    }
    void reset() { remainder_ = 0; }

private:
    int32_t remainder_ = 0;
};
