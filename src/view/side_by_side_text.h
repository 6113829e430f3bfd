#pragma once
// The marked rows of a comparison as plain text: two columns with line
// numbers when both sides are marked (every row when nothing is), or one
// side's bare lines. Copy puts it on the clipboard.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "settings/compare_settings.h"

class ItemSelection;

struct SideBySideLine {
    int32_t row = 0;  // the title line: the first row - 1
    bool title = false;
    bool differs = false;
    bool hasLeft = false;
    bool hasRight = false;
    std::string left;
    std::string right;
};

struct SideBySideLines {
    // 0 every row in two columns, 1 the left lines, 2 the right lines, 3 two columns.
    int32_t mode = 0;
    int32_t firstRow = 0;
    std::vector<SideBySideLine> lines;
};

class SideBySideText {
public:
    static constexpr int32_t kEveryRow = 0;
    static constexpr int32_t kLeftOnly = 1;
    static constexpr int32_t kRightOnly = 2;
    static constexpr int32_t kTwoColumns = 3;

    // Digits 0: no line numbers. Tab size 0 or less: the settings'. Rows
    // outside the matching areas' context are skipped when asked, or when
    // the settings hide matching areas.
    SideBySideText(ItemSelection& selection, int16_t lineNumberDigits, int16_t tabSize, bool skipHiddenRows,
                   const CompareSettings& settings);

    // The text with CR LF line ends; empty when there are no lines. Built in
    // two walks over the rows (measure, then write into one buffer), without
    // the per-row lines collect() makes; format(collect()) gives the same text.
    std::string render();

    SideBySideLines collect();
    // Side 0 left, 1 right.
    std::string sideText(int32_t row, int32_t side, int32_t mode);
    // Widths in characters of the left and right columns.
    static std::string format(const SideBySideLines& lines, size_t leftWidth, size_t rightWidth);

private:
    ItemSelection& selection_;
    int16_t digits_;
    int16_t tabSize_;
    bool skipHiddenRows_;
    const CompareSettings& settings_;
};

// Characters of a UTF-8 text: the bytes that start one.
size_t utf8_character_count(std::string_view text);

// The lines of one side (0 left, 1 right) of the rows from first to last,
// each ending in CR LF: every row that has a line there, hidden or not.
std::string source_side_lines(ItemSelection& selection, int32_t side, int32_t first, int32_t last);
