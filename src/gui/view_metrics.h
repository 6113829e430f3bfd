#pragma once
// The layout of a comparison view in pixels: header, column-header bar, text
// rows and status bar from top to bottom, the separator between the panes,
// and the measures of the text font.
#include <cstdint>

struct ViewMetrics {
    int32_t headerTop = 0;
    int32_t headerBottom = 0;
    int32_t columnBarTop = 0;
    int32_t columnBarBottom = 0;
    int32_t textTop = 0;
    int32_t textBottom = 0;
    int32_t statusTop = 0;
    int32_t statusBottom = 0;
    int32_t headerLineHeight = 0;
    bool hasColumnBar = true;
    int16_t lineNumberDigits = 0;
    int32_t digitWidth = 0;
    int32_t charWidth = 0;
    int32_t rowPitch = 0;
    int32_t textHeight = 0;
    int32_t clientWidth = 0;
    int32_t separatorX = 0;
    int32_t textAreaHeight = 0;
    int32_t clientHeight = 0;
    int32_t rowsBottom = 0;
    int32_t rowsPerPage = 0;
    int32_t rowsTop = 0;
    int32_t columnBarStart = 0;
    int32_t barHeight = 0;

    // Recomputes every y and the rows per page from the font measures and the
    // client height. A client shorter than its bars has no rows (never fewer).
    void layout();

    // Rows whose band starts inside the text area: 0 when it has no height.
    int32_t rowsThatFit() const;
    // Width of the line-number gutter of a pane (1 without numbers).
    int32_t gutterWidth() const;
    // Width of the number box a row paints (0 without numbers).
    int32_t numberBoxWidth() const;

    // Left pane: 1 .. separatorX - 2; right pane: separatorX + 3 .. clientWidth - 1.
    int32_t leftPaneRight() const { return separatorX - 2; }
    int32_t rightPaneLeft() const { return separatorX + 3; }
};

// The digits of line numbers for a side with `lines` lines, 0 when numbers are off.
int16_t line_number_digits(int64_t lines, bool lineNumbersOn);
