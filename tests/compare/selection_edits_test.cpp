// Pastes, clears, undo and redo on a real pair of text files, read back
// through the selection and saved.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "compare/item_selection.h"
#include "compare/row_search.h"
#include "conv/converter_engine.h"
#include "file/base_file.h"
#include "item/member_writer.h"
#include "support/temp_folder.h"
#include "support/text_fixtures.h"
#include "support/text_pair.h"
#include "util/status_io.h"
#include "util/str.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TextPair;

// Short names keep the row tables below readable. D and N describe a row as a whole, LE and RE
// tell which side was edited.
constexpr uint32_t D = RowFlags::Different;
constexpr uint32_t N = RowFlags::NearDifference;
constexpr uint32_t LE = RowFlags::LeftEdited;
constexpr uint32_t RE = RowFlags::RightEdited;
constexpr bool Left = false;
constexpr bool Right = true;

std::vector<std::string> numbered(const std::string& prefix, int count) {
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i)
        lines.push_back(prefix + " " + std::to_string(i));
    return lines;
}

// Twelve lines a side, analysed; each test then lays out the rows it needs.
class EditedPair : public testing::Test {
protected:
    EditedPair() : pair(numbered("left", 12), numbered("right", 12), services()) {}

    SelectionServices services() {
        SelectionServices made;
        // The callback reads the member when it is asked, so a test can lock a side in the middle
        // by assigning readOnly.
        made.readOnlySides = [this] { return readOnly; };
        return made;
    }

    void SetUp() override { ASSERT_TRUE(pair.analyze()) << pair.selection.errorText(); }

    // Replaces the rows directly, without an undo record. The files behind them stay as loaded, so
    // ids should be 0 to 11, or -1 for no line.
    void layOut(std::vector<DiffRow> rows) { pair.selection.table().rows = std::move(rows); }
    const std::vector<DiffRow>& rows() { return pair.selection.table().rows; }
    std::string text(bool right, int32_t line) { return pair.selection.item(right ? 1 : 0).rowText(line).value_or("<none>"); }

    // Must stay declared before the pair: the callback handed to the pair's constructor reads it,
    // and members are initialised in the order of their declaration.
    int32_t readOnly = 0;
    TextPair pair;
};

TEST_F(EditedPair, ClearTakesEveryMarkedLineOfTheSideAndUndoRestoresThem) {
    const std::vector<DiffRow> before = {
        {0, 0, 0}, {1, 1, 0}, {2, 2, N}, {3, -1, D | N}, {4, 9, D | N}, {-1, 10, D | N}, {5, 11, D | N}, {6, 3, N},
        {7, 4, 0},
    };
    layOut(before);
    // The ends are given in reverse on purpose; rows 3 to 6 are marked either way.
    pair.selection.setMark(6, 3, marked_side::Left);
    ASSERT_TRUE(pair.selection.clearMarked());

    // Rows stay in place when they lose a line, even row 3, which is then empty on both sides. Row
    // 5 has no left line to lose, so it does not get the LeftEdited flag.
    std::vector<DiffRow> cleared = before;
    cleared[3] = {-1, -1, D | N | LE};
    cleared[4] = {-1, 9, D | N | LE};
    cleared[6] = {-1, 11, D | N | LE};
    EXPECT_EQ(rows(), cleared);
    // A clear that succeeds also takes the mark away.
    EXPECT_EQ(pair.selection.markedSides(), 0);
    EXPECT_EQ(pair.selection.markStart(), -1);
    EXPECT_EQ(pair.selection.markEnd(), -1);

    ASSERT_TRUE(pair.selection.undo());
    EXPECT_EQ(rows(), before);
    ASSERT_TRUE(pair.selection.redo());
    EXPECT_EQ(rows(), cleared);

    ASSERT_TRUE(text_fixtures::save(pair.file(Left), rows(), LE));
    EXPECT_EQ(testing_support::read_file(str::to_utf16(pair.leftPath)),
              "left 0\r\nleft 1\r\nleft 2\r\nleft 6\r\nleft 7\r\n");
}

TEST_F(EditedPair, ARowThatLosesAnEqualLineStaysShownFoundAndReached) {
    layOut({{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}});
    // Matching rows have to be shown here, since a clear passes over rows hidden from view.
    pair.settings.flags |= compare_flags::ShowMatching;
    pair.selection.setMark(1, 1, marked_side::Left);
    ASSERT_TRUE(pair.selection.clearMarked());
    // The row was equal before and had no flags. Losing its line makes it Different, but it does
    // not gain NearDifference.
    EXPECT_EQ(rows()[1], (DiffRow{-1, 1, D | LE}));

    // With matching rows hidden again, Different alone must keep the row visible to stepping and
    // to the search.
    pair.settings.flags &= ~compare_flags::ShowMatching;
    EXPECT_TRUE(pair.selection.navigator().isMarked(1));
    EXPECT_EQ(pair.selection.nextDifference(0, 0, true), 1);
    EXPECT_EQ(pair.selection.previousDifference(3, 1, true), 1);
    EXPECT_EQ(pair.selection.findMatches(1, "right 1", true, true), (MatchPosition{1, 1}));
}

TEST_F(EditedPair, RowsHiddenFromViewKeepTheirLines) {
    layOut({{0, 0, 0}, {1, 1, D | N}, {2, 2, 0}, {3, 3, N}, {4, 4, 0}});
    pair.settings.flags &= ~compare_flags::ShowMatching;
    pair.selection.setMark(0, 4, marked_side::Left | marked_side::Right);
    ASSERT_TRUE(pair.selection.clearMarked());
    // Rows 0, 2 and 4 carry no flags and lie inside the mark, yet keep their lines. Row 3 was only
    // context and counts as visible, so it is emptied and becomes Different.
    EXPECT_EQ(rows(), (std::vector<DiffRow>{{0, 0, 0}, {-1, -1, D | N | LE | RE}, {2, 2, 0}, {-1, -1, D | N | LE | RE},
                                            {4, 4, 0}}));
}

TEST_F(EditedPair, MarksPastTheTableChangeAndRecordNothing) {
    const std::vector<DiffRow> before = {{0, 0, 0}, {1, 1, D | N}, {2, 2, 0}};
    struct Case {
        int32_t start;
        int32_t end;
    };
    // The table has rows 0 to 2. The first two marks lie wholly past it, in either order, and the
    // others have a negative end.
    for (const Case c : {Case{3, 5}, Case{7, 3}, Case{-1, 2}, Case{-1, -1}}) {
        SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end));
        layOut(before);
        pair.selection.setMark(c.start, c.end, marked_side::Left);
        EXPECT_FALSE(pair.selection.clearMarked());
        EXPECT_EQ(rows(), before);
        EXPECT_TRUE(pair.selection.history().undoRecords.empty());
        // A clear that is refused leaves the mark standing, unlike one that succeeds.
        EXPECT_EQ(pair.selection.markedSides(), marked_side::Left);
        EXPECT_FALSE(pair.selection.undo());
    }
    // A mark reaching past the end is cut there.
    layOut(before);
    // Given as 9 to 2, the mark is put in order and cut at the table's end, which leaves row 2
    // alone.
    pair.selection.setMark(9, 2, marked_side::Left);
    ASSERT_TRUE(pair.selection.clearMarked());
    EXPECT_EQ(rows()[2], (DiffRow{-1, 2, D | LE}));
    ASSERT_TRUE(pair.selection.undo());
    EXPECT_EQ(rows(), before);
}

// The paste replaces count rows from start on the chosen side. A count of 0 only adds, and start
// may then equal the number of rows.
struct PasteCase {
    const char* name;
    std::vector<DiffRow> before;
    bool right;
    int32_t start;
    int32_t count;
    std::string text;
    std::vector<std::string> lines;  // the added lines, in order
    // The rows after the paste; ids of added lines as -2, -3, ... in order.
    std::vector<DiffRow> after;
};

// Only CR LF ends a line, and one at the end of the text does not open another empty line. The
// first lines take over the replaced rows; further ones fill following rows that have no line on
// that side, and otherwise get new rows. Rows that existed keep their NearDifference flag, while
// new rows get Different and the edited flag of the side only.
const std::vector<PasteCase> pasteCases = {
    {"two lines over one row fill the next row without a line there",
     {{0, 0, 0}, {1, 1, D | N}, {2, -1, D | N}, {3, 2, 0}}, Right, 1, 1, "one\r\ntwo\r\n", {"one", "two"},
     {{0, 0, 0}, {1, -2, D | N | RE}, {2, -3, D | N | RE}, {3, 2, 0}}},
    {"two lines over one row insert before a row with a line there",
     {{0, 0, 0}, {1, 1, D | N}, {2, 2, 0}}, Right, 1, 1, "one\r\ntwo\r\n", {"one", "two"},
     {{0, 0, 0}, {1, -2, D | N | RE}, {-1, -3, D | RE}, {2, 2, 0}}},
    {"lines past the last row are appended", {{0, 0, 0}, {1, 1, 0}}, Left, 1, 1, "a\r\nb\r\nc",
     {"a", "b", "c"}, {{0, 0, 0}, {-2, 1, D | LE}, {-3, -1, D | LE}, {-4, -1, D | LE}}},
    {"an empty text empties the rows", {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}}, Left, 0, 2, "", {},
     {{-1, 0, D | LE}, {-1, 1, D | LE}, {2, 2, 0}}},
    {"a lone CR or LF stays inside its line", {{0, 0, 0}}, Left, 0, 1, "a\rb\nc\r\n\r\nd\n", {"a\rb\nc", "", "d\n"},
     {{-2, 0, D | LE}, {-3, -1, D | LE}, {-4, -1, D | LE}}},
    {"a paste at the end of the table adds rows", {{0, 0, 0}}, Right, 1, 0, "x\r\n", {"x"},
     {{0, 0, 0}, {-1, -2, D | RE}}},
};

TEST_F(EditedPair, PastesWriteTheirLinesAndUndoAndRedoReplayThem) {
    for (const PasteCase& c : pasteCases) {
        SCOPED_TRACE(c.name);
        // The cases share one pair, so the records of the previous case must go before the rows
        // they refer to are replaced.
        pair.selection.clearHistory();
        layOut(c.before);
        // Ids of added lines count downwards, so the next one is one below the last id handed out.
        const int32_t firstId = pair.file(c.right).extraLines().lastId() - 1;
        ASSERT_TRUE(pair.selection.replaceLines(c.right, c.start, c.count, c.text));

        // The case names added lines -2, -3, ...; this pair's next id may be lower.
        std::vector<DiffRow> after = c.after;
        // Shifts the ids of the case to those of this pair. If the first id is -5, -2 becomes -5
        // and -3 becomes -6. File lines and -1 are left alone.
        for (DiffRow& row : after)
            for (int32_t* line : {&row.left, &row.right})
                if (*line < -1)
                    *line = firstId - (-2 - *line);
        EXPECT_EQ(rows(), after);
        for (size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ(text(c.right, firstId - static_cast<int32_t>(i)), c.lines[i]);

        ASSERT_TRUE(pair.selection.undo());
        EXPECT_EQ(rows(), c.before);
        // Redo brings back the very same ids, so the added lines must stay stored while the paste
        // is undone.
        ASSERT_TRUE(pair.selection.redo());
        EXPECT_EQ(rows(), after);
        EXPECT_FALSE(pair.selection.redo());
    }
}

TEST_F(EditedPair, ARangeOutsideTheTableIsIgnored) {
    const std::vector<DiffRow> before = {{0, 0, 0}, {1, 1, 0}};
    layOut(before);
    // The table has two rows. The ranges are a negative start, a range reaching past the last row,
    // a start beyond the end and a negative count. A start of 2 with count 0 would still be an
    // append.
    for (const auto& [start, count] : std::vector<std::pair<int32_t, int32_t>>{{-1, 1}, {1, 2}, {3, 0}, {0, -1}}) {
        EXPECT_FALSE(pair.selection.replaceLines(Left, start, count, "x\r\n"));
        EXPECT_EQ(rows(), before);
    }
    EXPECT_TRUE(pair.selection.history().undoRecords.empty());
    // The text must not be stored before the range is checked, or a refused paste would leave a
    // line behind.
    EXPECT_EQ(pair.file(Left).extraLines().size(), 0u);
}

TEST_F(EditedPair, ANewEditReleasesTheLinesOnlyRedoHeld) {
    layOut({{0, 0, 0}, {1, 1, 0}});
    // The second line needs a row of its own, because row 1 already has a left line. The next
    // paste then puts -4 in place of -2 in row 0.
    ASSERT_TRUE(pair.selection.replaceLines(Left, 0, 1, "a\r\nb\r\n"));  // ids -2, -3
    ASSERT_TRUE(pair.selection.replaceLines(Left, 0, 1, "c\r\n"));       // -4 over -2
    ASSERT_TRUE(pair.selection.undo());
    ASSERT_TRUE(pair.selection.undo());
    // Redo holds -2, -3 and -4; the new edit drops both redo records.
    ASSERT_TRUE(pair.selection.replaceLines(Left, 1, 1, "d\r\n"));
    const ExtraLineStore& lines = pair.file(Left).extraLines();
    EXPECT_EQ(lines.find(-2), nullptr);
    EXPECT_EQ(lines.find(-3), nullptr);
    EXPECT_EQ(lines.find(-4), nullptr);
    // The numbering goes on at -5: ids are not handed out again after their lines are released.
    ASSERT_NE(lines.find(-5), nullptr);
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_TRUE(pair.selection.history().redoRecords.empty());
}

TEST_F(EditedPair, TheOldestOfTooManyEditsGoesWithTheLinesOnlyItHeld) {
    layOut({{0, 0, 0}});
    // Two pastes more than the history holds, so exactly the two oldest records are dropped.
    const auto pastes = static_cast<int32_t>(EditHistory::MaxUndoRecords) + 2;
    for (int32_t i = 0; i < pastes; ++i)
        ASSERT_TRUE(pair.selection.replaceLines(Left, 0, 1, "paste " + std::to_string(i)));
    EXPECT_EQ(pair.selection.history().undoRecords.size(), EditHistory::MaxUndoRecords);
    // The first paste's line stood only in the record dropped second.
    const ExtraLineStore& lines = pair.file(Left).extraLines();
    EXPECT_EQ(lines.find(-2), nullptr);
    EXPECT_EQ(lines.size(), static_cast<size_t>(pastes - 1));
    while (pair.selection.undo()) {
    }
    EXPECT_EQ(rows(), (std::vector<DiffRow>{{-3, 0, D | LE}}));
    EXPECT_EQ(text(Left, -3), "paste 1");
}

// A member writer that writes the member's own name as its content.
class NameWriter final : public IMemberWriter {
public:
    bool writeMember(const fs::path&, const fs::path& member, BaseFile& output, StatusIO&, std::string&) override {
        // The content depends on the member name alone; the archive's own bytes are never read.
        const std::string bytes = str::path_to_utf8(member) + "\r\n";
        return output.reader()->writeAt(bytes.data(), static_cast<int64_t>(bytes.size()), 0);
    }
};

// A converter whose output is a file it keeps in its cache.
class CachedConverter final : public IConverterEngine {
public:
    explicit CachedConverter(fs::path output) : output_(std::move(output)) {}
    // Each input gets the same output path, so the file there must exist before an analysis uses
    // this converter.
    ConversionResult convert(const fs::path&, const ConverterRule&, StatusIO&) override {
        return ConversionResult{ConversionStatus::Converted, output_, true, true, ""};
    }

private:
    fs::path output_;
};

TEST_F(EditedPair, SidesWithoutEditRightsIgnorePastes) {
    EXPECT_EQ(pair.selection.editableSides(), marked_side::Left | marked_side::Right);
    readOnly = marked_side::Left;
    EXPECT_EQ(pair.selection.editableSides(), marked_side::Right);
    layOut({{0, 0, 0}});
    EXPECT_FALSE(pair.selection.replaceLines(Left, 0, 1, "x"));
    pair.selection.setMark(0, 0, marked_side::Left);
    EXPECT_FALSE(pair.selection.clearMarked());
    EXPECT_EQ(rows(), (std::vector<DiffRow>{{0, 0, 0}}));
    EXPECT_EQ(pair.file(Left).extraLines().size(), 0u);
    EXPECT_TRUE(pair.selection.history().undoRecords.empty());
    // Cleared so that the locks checked below come from the files themselves and not from the
    // callback.
    readOnly = 0;

    // The file's read-only attribute, as found when it was loaded.
    const std::wstring rightFile = str::to_utf16(pair.rightPath);
    ASSERT_TRUE(SetFileAttributesW(rightFile.c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(pair.analyze());
    // The attribute is taken off before the check, yet the right side stays locked: the state is
    // the one found when the file was loaded.
    SetFileAttributesW(rightFile.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(pair.selection.editableSides(), marked_side::Left);
    const std::vector<DiffRow> analysed = rows();
    EXPECT_FALSE(pair.selection.replaceLines(Right, 0, 1, "x"));
    EXPECT_EQ(rows(), analysed);

    // A member extracted from an archive, and a converted file.
    testing_support::TempFolder folder;
    const fs::path archivePath = folder.path() / L"pack.zip";
    testing_support::write_file(archivePath, "an archive");
    NameWriter writer;
    // The item is given a pointer to the writer, so the writer is declared first and outlives it.
    Item archive(archivePath);
    archive.setMemberWriter(&writer);
    ASSERT_TRUE(pair.selection.item(0).openEntry(fs::path(L"member.txt"), archive, NullStatusIO::instance()));
    ASSERT_TRUE(pair.selection.item(1).createBaseItem(pair.settings, NullStatusIO::instance()));
    ASSERT_TRUE(pair.selection.item(0).createBaseItem(pair.settings, NullStatusIO::instance()));
    // The left side now holds an extracted member, and neither side may be edited.
    EXPECT_EQ(pair.selection.editableSides(), 0);

    const fs::path convertedPath = folder.path() / L"converted.txt";
    testing_support::write_file(convertedPath, "converted\r\n");
    const std::vector<ConverterRule> rules{ConverterRule{"as text", "*.txt", "x %src%", 30, true}};
    CachedConverter converter(convertedPath);
    // Publishing sets rules and converter for the whole program and hands over pointers to locals
    // of this test.
    converters::publish(&rules, &converter);
    pair.selection.setPaths(pair.leftPath, pair.rightPath, pair.leftPath, pair.rightPath);
    // The result is kept in a variable so that the pointers can be withdrawn before any assertion.
    // A failing ASSERT leaves the function at once and would leave them pointing at destroyed
    // objects.
    const bool analysedConverted = pair.selection.analyze(NullStatusIO::instance());
    converters::publish(nullptr, nullptr);
    ASSERT_TRUE(analysedConverted) << pair.selection.errorText();
    ASSERT_TRUE(pair.selection.item(0).converted());
    EXPECT_EQ(pair.selection.editableSides(), 0);
    // Even an insertion that replaces no row is refused.
    EXPECT_FALSE(pair.selection.replaceLines(Right, 0, 0, "x"));
}

TEST_F(EditedPair, AnotherAnalysisForgetsTheEdits) {
    layOut({{0, 0, 0}});
    ASSERT_TRUE(pair.selection.replaceLines(Left, 0, 1, "x"));
    // A new analysis replaces the rows, so the old records would no longer fit them. The history
    // is emptied, and undo must return false and leave the new rows untouched.
    ASSERT_TRUE(pair.analyze());
    EXPECT_TRUE(pair.selection.history().undoRecords.empty());
    const std::vector<DiffRow> analysed = rows();
    EXPECT_FALSE(pair.selection.undo());
    EXPECT_EQ(rows(), analysed);
}

}  // namespace
