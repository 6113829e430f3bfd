// The status line's count of difference blocks after the edits of the window
// (delete, paste, drag) and their undo and redo: a row with no line on either
// side belongs to no block, and a block is added or removed only where one
// side alone has lines. The caret's "block n/m" numbers the same blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "compare/item_selection.h"
#include "gui/diff_window.h"
#include "settings/norvo_options.h"
#include "support/text_pair.h"
#include "view/side_by_side_text.h"

namespace {

using testing_support::TextPair;

constexpr int32_t L = marked_side::Left;
constexpr int32_t R = marked_side::Right;

// Fifty lines on the left; on the right three lines inserted after line 10,
// line 30 left out and line 40 changed: one block of each kind.
std::vector<std::string> leftLines() {
    std::vector<std::string> lines;
    for (int i = 1; i <= 50; ++i)
        lines.push_back("line " + std::to_string(i));
    return lines;
}

std::vector<std::string> rightLines() {
    std::vector<std::string> lines;
    for (int i = 1; i <= 50; ++i) {
        if (i == 30)
            continue;
        lines.push_back(i == 40 ? "line 40 changed" : "line " + std::to_string(i));
        if (i == 10)
            for (const char* added : {"new a", "new b", "new c"})
                lines.emplace_back(added);
    }
    return lines;
}

struct Counts {
    int32_t changed = 0;
    int32_t added = 0;
    int32_t removed = 0;
    bool operator==(const Counts&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Counts& c) {
    return out << c.changed << " changed, " << c.added << " added, " << c.removed << " removed";
}

// The pair shown in a view, edited as the window edits it.
class EditedView {
public:
    EditedView() : pair(leftLines(), rightLines()) {}

    bool open() {
        if (!pair.analyze())
            return false;
        view.setModel(&pair.selection);
        view.resetForModel();
        view.relayout();
        // The rows of the three blocks, found once before any edit.
        for (int32_t row = 0; row < selection().table().rowCount(); ++row) {
            if (selection().lineText(row, 1) == "new a")
                inserted = row;
            if (selection().lineText(row, 0) == "line 30")
                removed = row;
            if (selection().lineText(row, 0) == "line 40")
                changed = row;
        }
        return inserted >= 0 && removed >= 0 && changed >= 0;
    }

    ItemSelection& selection() { return pair.selection; }

    // Delete: the marked lines of the sides go, their rows stay.
    void erase(int32_t sides, int32_t first, int32_t last) {
        selection().setMark(first, last, sides);
        ASSERT_TRUE(selection().clearMarked());
        tableChanged();
    }

    // Paste over the marked rows of one side.
    void paste(int32_t side, int32_t first, int32_t last, const std::string& text) {
        selection().setMark(first, last, side);
        ASSERT_TRUE(selection().replaceLines(side == R, first, last - first + 1, text));
        tableChanged();
    }

    // Drop the marked lines of one side onto the other.
    void drag(int32_t from, int32_t first, int32_t last) {
        const std::string text = source_side_lines(selection(), from == R ? 1 : 0, first, last);
        selection().setMark(first, last, from ^ (L | R));
        ASSERT_TRUE(selection().replaceLines(from == L, first, last - first + 1, text));
        tableChanged();
    }

    void undo() {
        ASSERT_TRUE(selection().undo());
        tableChanged();
    }

    void redo() {
        ASSERT_TRUE(selection().redo());
        tableChanged();
    }

    Counts counts() {
        const FileSummary summary = view.fileStatusInfo();
        return {summary.changed, summary.added, summary.removed};
    }

    // The caret on every row in turn: the block numbers it shows are exactly
    // 1 to the block count, and a row with no line on either side is in none.
    void expectCaretBlocksAgree() {
        const int32_t rows = selection().table().rowCount();
        std::set<int32_t> numbers;
        int32_t blockCount = 0;
        for (int32_t row = 0; row < rows; ++row) {
            selection().setMark(row, row, L);
            selection().setCaretRow(row);
            const FileSummary summary = view.fileStatusInfo();
            blockCount = summary.blockCount;
            EXPECT_EQ(summary.blockCount, summary.changed + summary.added + summary.removed);
            const DiffRow& shown = selection().table().rows[static_cast<size_t>(row)];
            if (shown.left == -1 && shown.right == -1) {
                EXPECT_EQ(summary.currentBlock, 0) << "row " << row << " has no line";
            }
            if (summary.currentBlock != 0)
                numbers.insert(summary.currentBlock);
        }
        selection().setMark(-1, -1, 0);
        std::set<int32_t> all;
        for (int32_t n = 1; n <= blockCount; ++n)
            all.insert(n);
        EXPECT_EQ(numbers, all);
    }

    TextPair pair;
    NorvoOptions options;
    DiffWindow view{ViewSettings{options.compare, options.palette, options.font}, nullptr};
    int32_t inserted = -1;  // the row of "new a"; "new b" and "new c" follow
    int32_t removed = -1;
    int32_t changed = -1;

private:
    // What the window does after each edit, undo and redo.
    void tableChanged() {
        view.tableChanged();
        view.updateRowCount();
    }
};

struct Step {
    const char* what;
    std::function<void(EditedView&)> act;
    Counts expected;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
};

const Counts all_three{1, 1, 1};

TEST(ViewBlockCounts, FollowEveryEditUndoAndRedo) {
    const auto erase = [](int32_t sides, int32_t from, int32_t to, auto row) {
        return [=](EditedView& v) { v.erase(sides, row(v) + from, row(v) + to); };
    };
    const auto inserted = [](EditedView& v) { return v.inserted; };
    const auto removed = [](EditedView& v) { return v.removed; };
    const auto changed = [](EditedView& v) { return v.changed; };
    const auto undo = [](EditedView& v) { v.undo(); };
    const auto redo = [](EditedView& v) { v.redo(); };
    const Case cases[] = {
        {"delete every inserted line",
         {{"delete", erase(R, 0, 2, inserted), {1, 0, 1}}, {"undo", undo, all_three}, {"redo", redo, {1, 0, 1}}}},
        {"delete the middle inserted line",
         {{"delete", erase(R, 1, 1, inserted), all_three}, {"undo", undo, all_three}, {"redo", redo, all_three}}},
        {"delete the line only the left has",
         {{"delete", erase(L, 0, 0, removed), {1, 1, 0}}, {"undo", undo, all_three}}},
        {"delete both lines of the changed row",
         {{"delete", erase(L | R, 0, 0, changed), {0, 1, 1}}, {"undo", undo, all_three}, {"redo", redo, {0, 1, 1}}}},
        {"delete one side of the changed row", {{"delete", erase(L, 0, 0, changed), {0, 2, 1}}}},
        {"paste one line over the inserted ones",
         {{"paste", [](EditedView& v) { v.paste(R, v.inserted, v.inserted + 2, "pasted\r\n"); }, all_three},
          {"undo", undo, all_three},
          {"redo", redo, all_three}}},
        {"paste beside the inserted lines",
         {{"paste", [](EditedView& v) { v.paste(L, v.inserted, v.inserted + 2, "x\r\ny\r\nz\r\n"); }, {2, 0, 1}},
          {"undo", undo, all_three},
          {"redo", redo, {2, 0, 1}}}},
        {"drag the inserted lines to the left",
         {{"drag", [](EditedView& v) { v.drag(R, v.inserted, v.inserted + 2); }, {2, 0, 1}},
          {"undo", undo, all_three},
          {"redo", redo, {2, 0, 1}}}},
        {"drag the line only the left has to the right",
         {{"drag", [](EditedView& v) { v.drag(L, v.removed, v.removed); }, {2, 1, 0}}, {"undo", undo, all_three}}},
        {"drag the right's empty row over the left's line",
         {{"drag", [](EditedView& v) { v.drag(R, v.removed, v.removed); }, {1, 1, 0}}, {"undo", undo, all_three}}},
        {"delete, paste back, and step through the history",
         {{"delete", erase(R, 0, 2, inserted), {1, 0, 1}},
          {"paste", [](EditedView& v) { v.paste(R, v.inserted + 1, v.inserted + 1, "new b\r\n"); }, all_three},
          {"undo the paste", undo, {1, 0, 1}},
          {"undo the delete", undo, all_three},
          {"redo the delete", redo, {1, 0, 1}},
          {"redo the paste", redo, all_three}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditedView v;
        ASSERT_TRUE(v.open()) << v.selection().errorText();
        ASSERT_EQ(v.counts(), all_three);
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.what);
            step.act(v);
            EXPECT_EQ(v.counts(), step.expected);
            v.expectCaretBlocksAgree();
        }
    }
}

// Two inserted lines deleted: both sides hold the same lines, and the two
// empty rows that stay count for nothing.
TEST(ViewBlockCounts, SayNoDifferencesOnceTheOnlyInsertedLinesAreDeleted) {
    std::vector<std::string> left;
    for (int i = 1; i <= 50; ++i)
        left.push_back("line " + std::to_string(i));
    std::vector<std::string> right = left;
    right.insert(right.begin() + 20, {"new a", "new b"});
    TextPair pair(left, right);
    ASSERT_TRUE(pair.analyze()) << pair.selection.errorText();
    NorvoOptions options;
    DiffWindow view(ViewSettings{options.compare, options.palette, options.font}, nullptr);
    view.setModel(&pair.selection);
    view.resetForModel();
    view.relayout();
    ItemSelection& selection = pair.selection;
    const auto status = [&] {
        view.tableChanged();
        view.updateRowCount();
        return view.statusText();
    };
    EXPECT_NE(status().find("1 added"), std::string::npos) << view.statusText();

    selection.setMark(20, 21, R);
    ASSERT_TRUE(selection.clearMarked());
    EXPECT_EQ(selection.table().rowCount(), 52) << "the rows stay";
    EXPECT_NE(status().find("no differences"), std::string::npos) << view.statusText();
    ASSERT_TRUE(selection.undo());
    EXPECT_NE(status().find("1 added"), std::string::npos) << view.statusText();
    ASSERT_TRUE(selection.redo());
    EXPECT_NE(status().find("no differences"), std::string::npos) << view.statusText();
}

}  // namespace
