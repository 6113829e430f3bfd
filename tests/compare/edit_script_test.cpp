// Random scripts of pastes, clears, undo and redo on a real pair of text
// files, checked step by step against a plain model of the undo stacks, and
// saved at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "compare/item_selection.h"
#include "support/text_fixtures.h"
#include "support/text_pair.h"
#include "util/str.h"

namespace {

using testing_support::TextPair;
using Rows = std::vector<DiffRow>;

// At most 12 of 20 draws are edits, so roughly 300 of these steps change the table. The test later
// requires more edits than the undo stack can hold, so lowering this number can fail it.
constexpr int kOperations = 500;
constexpr int kLines = 30;
constexpr int kLongestPaste = 5;
// Two words hold characters outside ASCII, so their byte and character counts differ, and the
// right file is written in UTF-16.
const char* const kWords[] = {"harbor", "stone", "río", "€uro", "lamp", "north", "x_1", "tide"};

std::string randomLine(std::mt19937& random) {
    std::string line;
    // Zero to three words; with zero the line is empty, a case the paste has to keep.
    const int words = static_cast<int>(random() % 4);
    for (int w = 0; w < words; ++w) {
        if (w > 0)
            line += ' ';
        line += kWords[random() % std::size(kWords)];
    }
    // A lone CR or LF is part of a pasted line.
    switch (random() % 8) {
    case 0: line.insert(line.size() / 2, "\r"); break;
    // The caller puts CR LF right after this LF, so only the two together may end a line: stone,
    // LF, CR LF is one line whose text ends in LF.
    case 1: line += "\n"; break;
    default: break;
    }
    return line;
}

// The numbers run from 0 to 6 again and again, so one text can stand on several lines, for example
// at i = 3 and i = 10. Lines can't be told apart by their text.
std::vector<std::string> fileLines(std::mt19937& random, const char* prefix) {
    std::vector<std::string> lines;
    for (int i = 0; i < kLines; ++i)
        lines.push_back(std::string(prefix) + std::to_string(i % 7) + " " + kWords[random() % std::size(kWords)]);
    return lines;
}

// The undo stacks as plain copies of whole tables.
struct Model {
    Rows current;
    std::vector<Rows> undo;
    std::vector<Rows> redo;

    // A new edit ends what could be redone, and beyond the limit the oldest state is dropped, so
    // undo can then no longer reach the start.
    void edited(Rows before, Rows after) {
        undo.push_back(std::move(before));
        if (undo.size() > EditHistory::MaxUndoRecords)
            undo.erase(undo.begin());
        redo.clear();
        current = std::move(after);
    }
    // Serves undo and redo with the stacks swapped. With undo holding A and B and C current, an
    // undo leaves A on that stack, makes B current and puts C on redo. The current state has to be
    // saved before it is overwritten.
    void replay(std::vector<Rows>& from, std::vector<Rows>& to) {
        if (from.empty())
            return;
        to.push_back(current);
        current = from.back();
        from.pop_back();
    }
};

// What a clear leaves: every shown row of the range loses its lines on the
// cleared sides and becomes a difference edited there.
Rows clearedRows(Rows rows, int32_t first, int32_t last, int32_t sides, bool showAll) {
    for (int32_t i = first; i <= last; ++i) {
        DiffRow& row = rows[static_cast<size_t>(i)];
        if (!showAll && (row.flags & (RowFlags::Different | RowFlags::NearDifference)) == 0)
            continue;
        // A side that has no line is left alone and not marked as edited. Clearing both sides of a
        // row with left 4 and right -1 sets only LeftEdited.
        if ((sides & marked_side::Left) && row.left != -1) {
            row.left = -1;
            row.flags |= RowFlags::Different | RowFlags::LeftEdited;
        }
        if ((sides & marked_side::Right) && row.right != -1) {
            row.right = -1;
            row.flags |= RowFlags::Different | RowFlags::RightEdited;
        }
    }
    return rows;
}

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class EditScript : public testing::TestWithParam<int> {};

TEST_P(EditScript, EveryStepMatchesTheModelAndTheSaveWritesTheRows) {
    const int seed = GetParam();
    // Draws are taken from the engine with a plain remainder, not through a distribution, so a
    // seed gives the same script with any standard library.
    std::mt19937 random(static_cast<unsigned>(seed));
    // One script stops editing early, so undoing all of it gives the analysis.
    const int maxEdits = seed == 1 ? 80 : kOperations;
    std::vector<std::string> leftLines = fileLines(random, "line ");
    std::vector<std::string> rightLines = leftLines;
    // Two draws may hit the same line, so up to six lines differ.
    for (int i = 0; i < 6; ++i)
        rightLines[random() % rightLines.size()] = "changed " + std::to_string(i);
    TextPair pair(leftLines, rightLines);
    pair.settings.marginLines = 1;
    ASSERT_TRUE(pair.analyze()) << pair.selection.errorText();
    ItemSelection& selection = pair.selection;

    const Rows analysed = selection.table().rows;
    Model model{analysed, {}, {}};
    int edits = 0;
    for (int op = 0; op < kOperations; ++op) {
        const int32_t rowCount = selection.table().rowCount();
        // A full copy taken before the operation, since the table is changed in place and both the
        // expected result and the model need the old rows.
        const Rows before = selection.table().rows;
        const bool showAll = (pair.settings.flags & compare_flags::ShowMatching) != 0;
        // Of 20 values, 8 paste, 4 clear, 2 toggle, 3 undo and 3 redo. Once maxEdits is reached,
        // the paste and clear draws fall through to the toggle.
        const unsigned kind = random() % 20;
        std::string what;
        if (kind < 8 && edits < maxEdits) {
            const bool right = random() % 2 != 0;
            // May equal rowCount, which pastes after the last row; the count is then 0. With 30
            // rows and a start of 28, the count is 0 to 2.
            const int32_t start = static_cast<int32_t>(random() % static_cast<unsigned>(rowCount + 1));
            const int32_t count = static_cast<int32_t>(random() % static_cast<unsigned>(std::min(rowCount - start, 3) + 1));
            // May be none. The paste then only removes lines, or does nothing at all over an empty
            // range, and still counts as an edit.
            std::vector<std::string> lines(random() % (kLongestPaste + 1));
            std::string text;
            for (std::string& line : lines) {
                line = randomLine(random);
                text += line + "\r\n";
            }
            // Without the last CR LF the last line is the same, unless it is
            // empty: a text ending in CR LF holds no empty line after it.
            if (!lines.empty() && !lines.back().empty() && random() % 2 == 0)
                text.resize(text.size() - 2);
            what = "paste " + std::to_string(lines.size()) + " lines " + (right ? "right" : "left") + " at " +
                   std::to_string(start) + " over " + std::to_string(count);
            ASSERT_TRUE(selection.replaceLines(right, start, count, text)) << what;
            ++edits;
            // The lines of the range give way to the pasted ones; the other side
            // keeps its lines in order.
            std::vector<std::string> expected;
            // The old rows say which lines stood before the range, while their texts are read
            // after the paste. A line that can no longer be read shows as <gone> and fails the
            // comparison.
            for (int32_t i = 0; i < start; ++i) {
                const int32_t line = right ? before[static_cast<size_t>(i)].right : before[static_cast<size_t>(i)].left;
                if (line != -1)
                    expected.push_back(selection.item(right ? 1 : 0).rowText(line).value_or("<gone>"));
            }
            expected = concat(expected, lines);
            for (int32_t i = start + count; i < rowCount; ++i) {
                const int32_t line = right ? before[static_cast<size_t>(i)].right : before[static_cast<size_t>(i)].left;
                if (line != -1)
                    expected.push_back(selection.item(right ? 1 : 0).rowText(line).value_or("<gone>"));
            }
            ASSERT_EQ(pair.sideTexts(right), expected) << what;
            // The new rows are taken from the selection itself: the model does not work out a
            // paste, it only remembers the result for later undo and redo.
            model.edited(before, selection.table().rows);
        } else if (kind < 12 && edits < maxEdits) {
            // Runs from -1 to rowCount + 1, so marks can lie outside the table, and the two may be
            // in either order.
            const int32_t markStart = static_cast<int32_t>(random() % static_cast<unsigned>(rowCount + 3)) - 1;
            const int32_t markEnd = static_cast<int32_t>(random() % static_cast<unsigned>(rowCount + 3)) - 1;
            const int32_t sides = static_cast<int32_t>(random() % 4);
            what = "clear " + std::to_string(markStart) + ".." + std::to_string(markEnd) + " sides " +
                   std::to_string(sides) + (showAll ? "" : " hidden");
            selection.setMark(markStart, markEnd, sides);
            const int32_t first = std::min(markStart, markEnd);
            // A mark starting before the table or past its end clears nothing, while one that only
            // ends past it is cut. With 30 rows, marks 31 and 28 clear rows 28 and 29.
            const bool inside = sides != 0 && first >= 0 && first < rowCount;
            ASSERT_EQ(selection.clearMarked(), inside) << what;
            if (inside) {
                ++edits;
                const int32_t last = std::min(std::max(markStart, markEnd), rowCount - 1);
                ASSERT_EQ(selection.table().rows, clearedRows(before, first, last, sides, showAll)) << what;
                // Recorded even when no row had a line to clear, because a clear inside the table
                // takes a place on the undo stack either way.
                model.edited(before, selection.table().rows);
            }
        } else if (kind < 14) {
            what = "toggle matching areas";
            pair.settings.flags ^= compare_flags::ShowMatching;
        } else if (kind < 17) {
            what = "undo";
            // Compared before the model replays, since replay takes the state off the stack.
            EXPECT_EQ(selection.undo(), !model.undo.empty());
            model.replay(model.undo, model.redo);
        } else {
            what = "redo";
            EXPECT_EQ(selection.redo(), !model.redo.empty());
            model.replay(model.redo, model.undo);
        }
        SCOPED_TRACE("operation " + std::to_string(op) + ": " + what);
        ASSERT_EQ(selection.table().rows, model.current);
        for (const bool right : {false, true}) {
            const std::set<int32_t> used = pair.usedExtraIds(right);
            const ExtraLineStore& held = pair.file(right).extraLines();
            // Equal counts, with each used id found below, mean the store holds just the lines
            // still in use: none dropped early, none kept too long.
            ASSERT_EQ(held.size(), used.size()) << (right ? "right" : "left");
            for (const int32_t id : used)
                ASSERT_NE(held.find(id), nullptr) << id;
        }
    }
    if (seed != 1) {
        // Makes sure the longer scripts really push old records off the undo stack.
        EXPECT_GT(edits, static_cast<int>(EditHistory::MaxUndoRecords));
    }

    // The script may end after undoing: its newest state is the top of redo.
    while (selection.redo())
        model.replay(model.redo, model.undo);
    ASSERT_EQ(selection.table().rows, model.current);
    // Taken after redoing everything, so this is the state of the last edit and the one that is
    // saved.
    const Rows lastEdited = selection.table().rows;
    while (selection.undo())
        model.replay(model.undo, model.redo);
    EXPECT_EQ(selection.table().rows, model.current);
    // Only if no record was dropped does undoing everything lead back to the analysis; otherwise
    // it stops at the oldest state kept.
    if (edits <= static_cast<int>(EditHistory::MaxUndoRecords)) {
        EXPECT_EQ(selection.table().rows, analysed);
    }
    // The loop has no body because redo does the work in the condition.
    while (selection.redo()) {
    }
    EXPECT_EQ(selection.table().rows, lastEdited);

    std::string leftText;
    for (const std::string& line : pair.sideTexts(false))
        leftText += line + TextPair::LeftEnd;
    std::string rightText;
    for (const std::string& line : pair.sideTexts(true))
        rightText += line + TextPair::RightEnd;
    // Each side is saved with its own edited flag, from the same rows that the expected texts were
    // read from.
    ASSERT_TRUE(text_fixtures::save(pair.file(false), lastEdited, RowFlags::LeftEdited));
    ASSERT_TRUE(text_fixtures::save(pair.file(true), lastEdited, RowFlags::RightEdited));
    EXPECT_EQ(testing_support::read_file(str::to_utf16(pair.leftPath)), leftText);
    EXPECT_EQ(testing_support::read_file(str::to_utf16(pair.rightPath)),
              text_fixtures::encode(rightText, TextEncoding::Utf16LE, true));
}

// Seed 1 is singled out in the test as the short script. Without it, no run is sure to undo back
// to the analysis.
INSTANTIATE_TEST_SUITE_P(Seeds, EditScript, testing::Values(1, 2, 3, 4));

}  // namespace
