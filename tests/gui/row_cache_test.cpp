// The view's cache of the rows it shows: which rows a fill shows, what it
// reads, how entries move when the view scrolls, and the inline runs of a
// changed line pair.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "compare/compare_lines.h"
#include "compare/diff_table.h"
#include "compare/item_selection.h"
#include "gui/row_cache.h"
#include "item/diff_string_item.h"
#include "item/item.h"
#include "util/status_io.h"

namespace {

// A pair of sides whose line k reads "L<k>" / "R<k>", counting every read.
class CountingModel final : public IItemSelection {
public:
    explicit CountingModel(DiffTable& table) : table_(table) {}
    Item& item(int32_t side) override { return side == 0 ? left_ : right_; }
    const Item& item(int32_t side) const override { return side == 0 ? left_ : right_; }
    // The pointer leads into the table's own vector, so a flag the test changes later is seen by
    // the next fill; an index outside the table gives null.
    const DiffRow* row(int32_t index) const override {
        return index >= 0 && index < table_.rowCount() ? &table_.rows[static_cast<size_t>(index)] : nullptr;
    }
    int32_t firstMarkedRow() const override { return -1; }
    int32_t markedSides() const override { return 0; }
    std::optional<std::string> lineText(int32_t index, int32_t side) override {
        // Counted before the row is looked up, so a call that finds no line counts as well. The
        // scroll test needs this: zero reads for a missing right line means the cache did not even
        // ask for it.
        ++reads[side];
        const DiffRow* shown = row(index);
        const int32_t line = shown == nullptr ? -1 : (side == 0 ? shown->left : shown->right);
        if (line < 0)
            return std::nullopt;
        return (side == 0 ? "L" : "R") + std::to_string(line);
    }

    int reads[2] = {0, 0};

private:
    DiffTable& table_;
    Item left_;
    Item right_;
};

// Row i pairs line i of both sides, so row numbers and line numbers agree in the expected values.
DiffTable table_of(const std::vector<uint32_t>& flags) {
    DiffTable table;
    for (size_t i = 0; i < flags.size(); ++i)
        table.rows.push_back(DiffRow{static_cast<int32_t>(i), static_cast<int32_t>(i), flags[i]});
    return table;
}

// An entry that holds no row comes out as -1, which is how the expected lists below write the
// unused end of the cache.
std::vector<int32_t> cached_rows(const RowCache& cache) {
    std::vector<int32_t> rows;
    for (int32_t i = 0; i < static_cast<int32_t>(cache.entries.size()); ++i)
        rows.push_back(cache.tableRow(i));
    return rows;
}

// The cache gets one entry more than the rows that fit, and a fill loads that one too: with fit =
// 10 the first fill reads 11 lines a side. visibleRows leaves the extra entry out and is smaller
// still when the table is short.
RowCache cache_of(int32_t fit, int32_t rowCount) {
    RowCache cache;
    cache.reset(fit + 1);
    cache.visibleRows = std::min(rowCount, fit);
    return cache;
}

constexpr uint32_t D = RowFlags::Different;
constexpr uint32_t N = RowFlags::NearDifference;

TEST(RowCacheFill, HidesMatchingRowsByViewKind) {
    // Rows 2 and 6 differ and rows 1 and 3 are only near a difference. The hidden file view
    // therefore keeps 1, 2, 3 and 6, the folder view just 2 and 6, and the rest of the six entries
    // stays empty.
    DiffTable table = table_of({0, N, D | N, N, 0, 0, D | N, 0});
    struct Case {
        const char* name;
        bool showMatching;
        bool folderView;
        bool imageView;
        std::vector<int32_t> rows;
    };
    const Case cases[] = {
        {"matching areas shown", true, false, false, {0, 1, 2, 3, 4, 5}},
        {"file view, hidden", false, false, false, {1, 2, 3, 6, -1, -1}},
        {"folder view, hidden: only differences", false, true, false, {2, 6, -1, -1, -1, -1}},
        {"image view hides nothing", false, false, true, {0, 1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        CountingModel model(table);
        RowCache cache = cache_of(5, table.rowCount());
        RowFillOptions options;
        options.rowCount = table.rowCount();
        options.showMatching = c.showMatching;
        options.folderView = c.folderView;
        options.imageView = c.imageView;
        cache.fill(model, table, options);
        EXPECT_EQ(cached_rows(cache), c.rows) << c.name;
        // Shown matching areas and folder views lose the context mark.
        const uint32_t flags = cache.entries[0].right.flags;
        // Entry 0 is row 1 in the hidden file view, where N stays. In the folder view it is row 2,
        // whose D | N in the table arrives here without the N.
        EXPECT_EQ((flags & N) != 0, !c.showMatching && !c.folderView && !c.imageView) << c.name;
    }
}

TEST(RowCacheFill, AOneRowScrollReadsOneNewLinePerSide) {
    DiffTable table = table_of(std::vector<uint32_t>(100, 0));
    table.rows[40].right = -1;  // a row with no right line reads nothing there
    CountingModel model(table);
    RowCache cache = cache_of(10, table.rowCount());
    RowFillOptions options;
    options.rowCount = table.rowCount();
    cache.fill(model, table, options);
    EXPECT_EQ(model.reads[0], 11);
    EXPECT_EQ(model.reads[1], 11);
    EXPECT_EQ(*cache.entries[3].left.text, "L3");

    // The entries hold rows top to top + 10, so each step brings in the single row top + 10. Row
    // 40, which has no right line, arrives at top = 30 and is the one step without a right read.
    for (int32_t top = 1; top <= 35; ++top) {
        model.reads[0] = model.reads[1] = 0;
        // The shift has to come before the fill with the new top row: it moves the ten rows that
        // stay to their new entries, where the fill finds them and need not read them again.
        cache.shift(1);
        options.topRow = top;
        cache.fill(model, table, options);
        EXPECT_EQ(model.reads[0], 1) << top;
        EXPECT_EQ(model.reads[1], top + 10 == 40 ? 0 : 1) << top;
        EXPECT_EQ(cache.tableRow(0), top);
        EXPECT_EQ(cache.entries[10].right.text.value_or(""), top + 10 == 40 ? "" : "R" + std::to_string(top + 10))
            << top;
    }

    // A repaint without a scroll reads nothing; a changed flag re-reads its row.
    model.reads[0] = model.reads[1] = 0;
    cache.fill(model, table, options);
    EXPECT_EQ(model.reads[0] + model.reads[1], 0);
    // The last step left rows 35 to 45 in the cache, so row 37 is among them, and one changed flag
    // costs one read on each side.
    table.rows[37].setFlags(D);
    cache.fill(model, table, options);
    EXPECT_EQ(model.reads[0], 1);
    EXPECT_EQ(model.reads[1], 1);
}

// After a shift by n, entry i holds what was in entry i + n. With five entries, n = 2 leaves rows
// 2, 3, 4 and two empty entries, n = -1 empties the first, and a shift of five or more either way
// empties them all.
TEST(RowCacheShift, MovesEntriesAndEmptiesWhatComesFree) {
    struct Case {
        int32_t n;
        std::vector<int32_t> rows;
    };
    const Case cases[] = {
        {0, {0, 1, 2, 3, 4}},      {2, {2, 3, 4, -1, -1}},     {-1, {-1, 0, 1, 2, 3}},
        {5, {-1, -1, -1, -1, -1}}, {-9, {-1, -1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        DiffTable table = table_of(std::vector<uint32_t>(5, 0));
        CountingModel model(table);
        RowCache cache = cache_of(4, 5);
        RowFillOptions options;
        options.rowCount = 5;
        cache.fill(model, table, options);
        // Set by hand, so that row 1 is the only row with runs and can be followed: n = -1 takes
        // them to entry 2, while n = 2 drops them together with the row.
        cache.entries[1].left.runs = {{0, 2, 1}, {2, 2, 0}};
        cache.shift(c.n);
        EXPECT_EQ(cached_rows(cache), c.rows) << c.n;
        // Texts and runs travel with their rows.
        for (int32_t i = 0; i < 5; ++i) {
            const int32_t row = cache.tableRow(i);
            if (row >= 0)
                EXPECT_EQ(*cache.entries[static_cast<size_t>(i)].left.text, "L" + std::to_string(row)) << c.n;
            else
                EXPECT_FALSE(cache.entries[static_cast<size_t>(i)].left.text.has_value()) << c.n;
            EXPECT_EQ(cache.entries[static_cast<size_t>(i)].left.runs.size(), row == 1 ? 2u : 0u) << c.n;
        }
    }
}

// The caller sets cache.settings first. The reset gives each call a fresh entry, so the runs of an
// earlier pair cannot pass for the result of this one.
std::vector<InlineRun> runs_of(RowCache& cache, const std::string& left, const std::string& right, bool rightSide) {
    cache.reset(1);
    cache.computeInlineRuns(0, left, right, false);
    return rightSide ? cache.entries[0].right.runs : cache.entries[0].left.runs;
}

TEST(InlineRuns, MarkTheDifferingCharactersOfEachSide) {
    CompareSettings settings;
    RowCache cache;
    cache.settings = &settings;
    // A run is start, end and whether it differs. The list closes with an empty run at the end of
    // the text whose flag is the opposite of the run before it: nine equal characters give {0, 9,
    // 0} and then {9, 9, 1}.
    EXPECT_EQ(runs_of(cache, "same text", "same text", false),
              (std::vector<InlineRun>{{0, 9, 0}, {9, 9, 1}}));
    // Characters, not bytes: "é" is two bytes.
    const std::vector<InlineRun> left = runs_of(cache, "caf\xC3\xA9 one two", "caf\xC3\xA9 one tw0", false);
    ASSERT_GE(left.size(), 2u);
    // The text has 12 characters in 13 bytes, so an end of 13 would mean that bytes were counted.
    // The closing flag is 0 because the run before it differs.
    EXPECT_EQ(left.back(), (InlineRun{12, 12, 0}));
    EXPECT_EQ(left[left.size() - 2].end, 12);
    EXPECT_EQ(left[left.size() - 2].differs, 1);
    // A side without a text gets no runs.
    cache.reset(1);
    // The left has a text here and the right has none; with nothing to compare against, the left
    // gets no runs either.
    cache.computeInlineRuns(0, std::string("a"), std::nullopt, false);
    EXPECT_TRUE(cache.entries[0].left.runs.empty());
}

// Differing stretches of a run list, as [start, end) pairs.
std::vector<std::pair<int32_t, int32_t>> differing(const std::vector<InlineRun>& runs) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const InlineRun& run : runs) {
        // The empty closing run can carry the differing flag without covering a character, as it
        // does after equal text, so it must not count as a stretch.
        if (run.differs != 0 && run.start < run.end)
            out.emplace_back(run.start, run.end);
    }
    return out;
}

TEST(InlineRuns, PositionsBeyondSixteenBitsStayExact) {
    // 10,000 distinct seven-byte words: byte k*7 starts word k.
    std::string left;
    for (int k = 0; k < 10'000; ++k) {
        // Seven characters and the terminating null fill the buffer exactly; a sixth digit would
        // be cut off.
        char word[8];
        std::snprintf(word, sizeof(word), "w%05d ", k);
        left += word;
    }
    ASSERT_EQ(left.size(), 70'000u);
    std::string right = left;
    // Byte 40,000 lies in word 5714, which starts at 39,998. Byte 66,000 is beyond 65,535 and
    // would wrap to 464 in 16 bits. The text is plain ASCII, so byte and character positions are
    // the same.
    right[40'000] = '#';
    right[66'000] = '#';
    CompareSettings settings;
    RowCache cache;
    cache.settings = &settings;
    cache.reset(1);
    cache.computeInlineRuns(0, left, right, false);
    const auto leftRuns = differing(cache.entries[0].left.runs);
    const auto rightRuns = differing(cache.entries[0].right.runs);
    // Only the changed character is marked, not the seven-byte word around it.
    EXPECT_EQ(rightRuns, (std::vector<std::pair<int32_t, int32_t>>{{40'000, 40'001}, {66'000, 66'001}}));
    EXPECT_EQ(leftRuns, rightRuns);
    EXPECT_EQ(cache.entries[0].right.runs.back(), (InlineRun{70'000, 70'000, 1}));
}

// The runs of both lines compared whole, token by token, as short lines are.
std::pair<std::vector<InlineRun>, std::vector<InlineRun>> whole_line_runs(const std::string& left,
                                                                          const std::string& right,
                                                                          const CompareSettings& settings) {
    // Taken from the same settings the cache uses, so that the reference and the tested result
    // compare under the same rules.
    const bool ignoreCase = (settings.flags & compare_flags::IgnoreCase) != 0;
    DiffStringItem l(ignoreCase, settings.tabSize, left, 0);
    DiffStringItem r(ignoreCase, settings.tabSize, right, 0);
    l.tokenize();
    r.tokenize();
    DiffTable table;
    compareLines(l, r, table, NullStatusIO::instance(), 3);
    return {inline_runs_for_side(table, false, l.text()), inline_runs_for_side(table, true, r.text())};
}

// A space follows the last word too, so the final byte of such a line is a space and not a digit.
std::string numbered_words(int count, const char* prefix = "word") {
    std::string text;
    for (int k = 0; k < count; ++k)
        text += prefix + std::to_string(k) + " ";
    return text;
}

// Long lines skip their equal start and end before comparing tokens; what is
// marked must be what the whole comparison marks.
TEST(InlineRuns, LongLinesMarkWhatTheWholeComparisonMarks) {
    const std::string base = numbered_words(1500);  // about 13 KB
    const size_t middle = base.size() / 2;
    struct Case {
        const char* name;
        std::string left;
        std::string right;
        bool ignoreCase = false;
    };
    std::string accented = "caf\xC3\xA9 \t" + base;
    std::string accentedChanged = accented;
    // The last word, "word1499 ", takes nine bytes, so this replaces its first letter. Everything
    // before it is equal, and the skipped start thus contains the tab and the two-byte character
    // that positions have to account for.
    accentedChanged[accented.size() - 9] = '#';
    std::string caseOnly = base;
    caseOnly[10] = 'W';
    caseOnly.replace(middle, 1, "Q");
    // The cases vary how much the skipping can take away. A change near the start leaves almost no
    // equal start, a changed last byte leaves no equal end, and changes 100 bytes from either end
    // leave nearly the whole line to compare. Equal lines leave nothing, and the last case has
    // different words throughout.
    const std::vector<Case> cases = {
        {"one byte near the start", base, std::string(base).replace(1, 1, "X")},
        {"one byte in the middle", base, std::string(base).replace(middle, 1, "X")},
        {"the last byte", base, std::string(base).replace(base.size() - 1, 1, "X")},
        {"a word inserted", base, std::string(base).insert(middle - middle % 7, "inserted ")},
        {"a word removed", std::string(base).insert(middle - middle % 7, "inserted "), base},
        {"two changes far apart", base, std::string(base).replace(100, 1, "#").replace(base.size() - 100, 1, "#")},
        {"equal lines", base, base},
        {"tabs and two-byte characters before the change", accented, accentedChanged},
        {"case differences ignored", base, caseOnly, true},
        {"nothing in common", numbered_words(1500, "left"), numbered_words(1500, "right")},
    };
    for (const Case& c : cases) {
        CompareSettings settings;
        if (c.ignoreCase)
            settings.flags |= compare_flags::IgnoreCase;
        RowCache cache;
        cache.settings = &settings;
        cache.reset(1);
        cache.computeInlineRuns(0, c.left, c.right, false);
        const auto whole = whole_line_runs(c.left, c.right, settings);
        // Only the differing stretches are compared, so the two ways may cut the equal text into
        // runs differently. The closing run is checked separately below, since differing() drops
        // it; it shows that both lists end at the same position with the same flag.
        EXPECT_EQ(differing(cache.entries[0].left.runs), differing(whole.first)) << c.name;
        EXPECT_EQ(differing(cache.entries[0].right.runs), differing(whole.second)) << c.name;
        EXPECT_EQ(cache.entries[0].left.runs.back(), whole.first.back()) << c.name;
        EXPECT_EQ(cache.entries[0].right.runs.back(), whole.second.back()) << c.name;
    }
}

}  // namespace
