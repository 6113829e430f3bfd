#pragma once
// The layout of a comparison view in pixels: header lines, column-header bar,
// rows and status bar from top to bottom, the pane separator, and the
// measures of the text font. y values are client coordinates.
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
    uint8_t hasColumnBar = 1;      // either side is a folder, archive or pattern
    int16_t lineNumberDigits = 0;  // 0 when line numbers are off, else 2 to 7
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
};
