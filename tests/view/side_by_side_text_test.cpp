// The side-by-side text of a large mixed block: the one-walk render gives
// byte for byte the text of its per-row lines (collect, then format), for
// every kind of row, mark and setting.
#include "view/side_by_side_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compare/item_selection.h"
#include "item/norvo_file.h"

namespace {

constexpr uint32_t D = RowFlags::Different;
constexpr uint32_t N = RowFlags::NearDifference;
constexpr int32_t Both = marked_side::Left | marked_side::Right;
constexpr int32_t kRows = 3000;

// An editable text side whose file lines are given.
class GivenLines final : public NorvoFile {
public:
    explicit GivenLines(std::vector<std::string> lines) : lines_(std::move(lines)) {}
    bool rowTextInto(int32_t row, std::string& text) override {
        if (row < -1)
            return NorvoFile::rowTextInto(row, text);
        if (row < 0 || row >= static_cast<int32_t>(lines_.size()))
            return false;
        text = lines_[static_cast<size_t>(row)];
        return true;
    }

private:
    std::vector<std::string> lines_;
};

// Lines of every shape the columns must fit: tabs at odd columns, CJK, empty
// lines, long lines that set a column's width.
std::string lineOf(int32_t side, int32_t index) {
    switch (index % 7) {
    case 0:
        return "plain line " + std::to_string(index);
    case 1:
        return "a\tb\t\tc " + std::to_string(side);
    case 2:
        return "\xE6\xA4\x9C\xE7\xB4\xA2\t" + std::to_string(index);
    case 3:
        return {};
    case 4:
        return std::string(static_cast<size_t>(20 + index % 90), side == 0 ? 'L' : 'R');
    case 5:
        return "caf\xC3\xA9\tx";
    default:
        return "  indented " + std::to_string(index * side);
    }
}

// The reference: the per-row lines, widths of their widest cells, format.
std::string reference(ItemSelection& pair, int16_t digits, int16_t tabSize, bool skipHidden,
                      const CompareSettings& settings) {
    const SideBySideLines lines = SideBySideText(pair, digits, tabSize, skipHidden, settings).collect();
    if (lines.lines.empty())
        return {};
    size_t leftWidth = 0;
    size_t rightWidth = 0;
    for (const SideBySideLine& line : lines.lines) {
        if (line.title)
            continue;
        if (line.hasLeft)
            leftWidth = std::max(leftWidth, utf8_character_count(line.left));
        if (line.hasRight)
            rightWidth = std::max(rightWidth, utf8_character_count(line.right));
    }
    return SideBySideText::format(lines, leftWidth, rightWidth);
}

class SideBySideBlock : public testing::Test {
protected:
    SideBySideBlock() {
        std::vector<std::string> left;
        std::vector<std::string> right;
        for (int32_t i = 0; i < kRows; ++i) {
            left.push_back(lineOf(0, i));
            right.push_back(lineOf(1, i));
        }
        pair.item(0).setBaseItem(std::make_unique<GivenLines>(left));
        pair.item(1).setBaseItem(std::make_unique<GivenLines>(right));
        // Runs of equal rows longer than the context around changes, changed
        // pairs, one-sided rows and rows edited on either side.
        std::vector<DiffRow>& rows = pair.table().rows;
        int32_t leftLine = 0;
        int32_t rightLine = 0;
        for (int32_t i = 0; leftLine < kRows && rightLine < kRows; ++i) {
            const int32_t kind = i % 97 < 60 ? 0 : i % 11;
            if (kind == 1)
                rows.push_back({leftLine++, -1, D | N});
            else if (kind == 2)
                rows.push_back({-1, rightLine++, D | N});
            else if (kind == 3)
                rows.push_back({leftLine++, rightLine++, D | N | RowFlags::LeftEdited});
            else if (kind == 4)
                rows.push_back({leftLine++, rightLine++, N | RowFlags::RightEdited});
            else if (kind >= 5)
                rows.push_back({leftLine++, rightLine++, D | N});
            else
                rows.push_back({leftLine++, rightLine++, i % 97 > 55 ? N : 0});
        }
    }

    CompareSettings settings;
    ItemSelection pair{settings};
};

TEST_F(SideBySideBlock, RenderEqualsTheTextOfThePerRowLines) {
    // Lines added by edits: blanks in place of their numbers, on both sides.
    ASSERT_TRUE(pair.replaceLines(true, 70, 1, "added one\r\nadded\ttwo\r\n"));
    ASSERT_TRUE(pair.replaceLines(false, 400, 2, "\xE6\xA4\x9C\r\n"));
    const int32_t rows = pair.table().rowCount();
    ASSERT_GT(rows, kRows);

    struct Mark {
        const char* name;
        int32_t start;
        int32_t end;
        int32_t sides;
    };
    const Mark marks[] = {
        {"nothing marked: every row", -1, -1, 0},
        {"every row on both sides", 0, rows - 1, Both},
        {"a middle range, marked upwards", rows - 200, 50, Both},
        {"one row", 70, 70, Both},
        {"left lines", 10, rows - 10, marked_side::Left},
        {"right lines", 0, rows - 1, marked_side::Right},
        {"a range past the last row", rows - 5, rows + 20, Both},
    };
    struct Setting {
        bool showMatching;
        int16_t digits;
        int16_t tabSize;
    };
    // Two digits are too few for 3000 lines: the numbers push the text.
    const Setting settingsTable[] = {{true, 0, 4}, {true, 2, 3}, {false, 5, 8}, {false, 0, 1}};
    for (const Mark& mark : marks) {
        if (mark.sides == 0)
            pair.setMark(-1, -1, 0);
        else
            pair.setMark(mark.start, mark.end, mark.sides);
        for (const Setting& setting : settingsTable) {
            if (setting.showMatching)
                settings.flags |= compare_flags::ShowMatching;
            else
                settings.flags &= ~compare_flags::ShowMatching;
            const bool skipHidden = !setting.showMatching;
            const std::string expected = reference(pair, setting.digits, setting.tabSize, skipHidden, settings);
            const std::string text =
                SideBySideText(pair, setting.digits, setting.tabSize, skipHidden, settings).render();
            EXPECT_EQ(text.size(), expected.size()) << mark.name << ", digits " << setting.digits;
            EXPECT_TRUE(text == expected) << mark.name << ", digits " << setting.digits;
        }
    }
}

// A line may hold a NUL, which the clipboard's text would end at: Copy writes
// it as the view shows it, in every kind of copy.
TEST(SideBySideCopy, ANulOfALineIsCopiedAsTheViewShowsIt) {
    CompareSettings settings;
    settings.flags |= compare_flags::ShowMatching;
    ItemSelection pair{settings};
    pair.item(0).setBaseItem(std::make_unique<GivenLines>(std::vector<std::string>{std::string("a\0b", 3)}));
    pair.item(1).setBaseItem(std::make_unique<GivenLines>(std::vector<std::string>{"a?b"}));
    pair.table().rows.push_back({0, 0, D | N});
    for (const int32_t sides : {0, Both, int32_t{marked_side::Left}}) {
        if (sides == 0)
            pair.setMark(-1, -1, 0);
        else
            pair.setMark(0, 0, sides);
        SideBySideText copy(pair, 0, 4, false, settings);
        const std::string text = copy.render();
        EXPECT_EQ(text.find('\0'), std::string::npos) << sides;
        EXPECT_NE(text.find("a?b"), std::string::npos) << sides;
        EXPECT_EQ(text, reference(pair, 0, 4, false, settings)) << sides;
    }
}

}  // namespace
