#include "gui/view_layout.h"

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

void layout_view(ViewMetrics& m) {
    m.barHeight = m.headerLineHeight + bar_padding;
    m.headerTop = 0;
    m.headerBottom = m.columnBarTop = m.columnBarStart = 2 * m.barHeight;
    m.columnBarBottom = m.textTop = m.rowsTop = m.columnBarTop + (m.hasColumnBar ? m.barHeight : 0);
    m.textBottom = m.statusTop = m.rowsBottom = m.clientHeight - m.barHeight;
    m.statusBottom = m.clientHeight;
    // A window shorter than its bars gets an empty text area, not a negative one.
    const int32_t h = std::max(m.textBottom - m.textTop, 0);
    m.textAreaHeight = m.textHeight > 0 ? h - h % m.textHeight : 0;
    m.rowsPerPage = m.rowPitch > 0 ? m.textAreaHeight / m.rowPitch : 0;
}

int32_t rows_that_fit(const ViewMetrics& m) {
    if (m.rowPitch <= 0)
        return 0;
    return std::max(m.rowsBottom - m.rowsTop, 0) / m.rowPitch;
}

int32_t gutter_width(const ViewMetrics& m) {
    return m.lineNumberDigits != 0 ? (m.lineNumberDigits + 1) * m.digitWidth + gutter_padding : 1;
}

int32_t number_box_width(const ViewMetrics& m) {
    return m.lineNumberDigits != 0 ? (m.lineNumberDigits + 1) * m.digitWidth + number_box_padding : 0;
}

int16_t line_number_digits(int64_t lines, bool lineNumbersOn) {
    if (!lineNumbersOn)
        return 0;
    int16_t digits = fewest_digits;
    for (int64_t limit = 100; digits < most_digits && lines >= limit; limit *= 10)
        ++digits;
    return digits;
}
