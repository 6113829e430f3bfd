#include "gui/view_metrics.h"

#include <algorithm>

namespace {

// Space around a bar's text line: three pixels above and below.
constexpr int32_t bar_padding = 6;
// Gutter pixels beside the digits: the box edges and the gap to the text.
constexpr int32_t gutter_padding = 11;
constexpr int32_t number_box_padding = 10;
constexpr int16_t fewest_digits = 2;
constexpr int16_t most_digits = 7;

}  // namespace

void ViewMetrics::layout() {
    barHeight = headerLineHeight + bar_padding;
    headerTop = 0;
    headerBottom = columnBarTop = columnBarStart = 2 * barHeight;
    columnBarBottom = textTop = rowsTop = columnBarTop + (hasColumnBar ? barHeight : 0);
    textBottom = statusTop = rowsBottom = clientHeight - barHeight;
    statusBottom = clientHeight;
    // A window shorter than its bars gets an empty text area, not a negative one.
    const int32_t h = std::max(textBottom - textTop, 0);
    textAreaHeight = textHeight > 0 ? h - h % textHeight : 0;
    rowsPerPage = rowPitch > 0 ? textAreaHeight / rowPitch : 0;
}

int32_t ViewMetrics::rowsThatFit() const {
    if (rowPitch <= 0)
        return 0;
    return std::max(rowsBottom - rowsTop, 0) / rowPitch;
}

int32_t ViewMetrics::gutterWidth() const {
    return lineNumberDigits != 0 ? (lineNumberDigits + 1) * digitWidth + gutter_padding : 1;
}

int32_t ViewMetrics::numberBoxWidth() const {
    return lineNumberDigits != 0 ? (lineNumberDigits + 1) * digitWidth + number_box_padding : 0;
}

int16_t line_number_digits(int64_t lines, bool lineNumbersOn) {
    if (!lineNumbersOn)
        return 0;
    int16_t digits = fewest_digits;
    for (int64_t limit = 100; digits < most_digits && lines >= limit; limit *= 10)
        ++digits;
    return digits;
}
