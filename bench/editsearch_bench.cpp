// Times the edits, navigation and search of an analysed text pair:
//   editsearch_bench <left> <right>
// Prints one "key value..." line per measure, so scripts can pick them out:
//   lines <left> <right>
//   rows <n>
//   phase <name> <seconds>
//   matches <n>                    rows found on both sides
//   side_matches left|right <n>    rows found on that side alone
//   blocks <down> <up>             block boundaries walked each way
//   shown_steps <n>                next-difference steps over the shown rows
//   peak_mb working_set <n> pagefile <n>
#include <windows.h>
#include <psapi.h>
#include <shellapi.h>

#include <fmt/format.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>

#include "bench_support.h"
#include "compare/diff_table.h"
#include "compare/item_selection.h"
#include "compare/row_search.h"
#include "settings/compare_settings.h"
#include "util/console.h"
#include "util/status_io.h"
#include "util/str.h"

namespace {

// Also part of each line that pastedText makes, so the search after the big paste has new rows to
// look at. Changing the word here alone would break that link.
constexpr const char* kNeedle = "harbor";
// The phase name paste_100k spells this number out and has to change with it, as pastes_150 has to
// change with the constant below.
constexpr int32_t kPastedLines = 100'000;
constexpr int32_t kSmallPastes = 150;

void print(const std::string& line) { console::write_line(line); }

void printPhase(const char* name, double seconds) { print(fmt::format("phase {} {:.4f}", name, seconds)); }

// The analysis shows no progress, but answering costs nothing.
class QuietStatus final : public StatusIO {
public:
    bool poll() override { return false; }
    bool isLive() override { return false; }
    bool aborted() override { return false; }
};

// The text of a row on the left, or on the right when the left has none.
std::string rowNeedle(ItemSelection& pair, int32_t row) {
    // Returns the whole text of the row, not one word of it, which makes a match on an earlier row
    // less likely. kNeedle stands in when neither side has text.
    std::optional<std::string> text = pair.lineText(row, 0);
    if (!text)
        text = pair.lineText(row, 1);
    return text.value_or(kNeedle);
}

std::string pastedText() {
    std::string text;
    for (int32_t i = 0; i < kPastedLines; ++i)
        text += fmt::format("pasted line {} near the harbor wall\r\n", i);
    return text;
}

// The phases share one pair and build on each other, so their order matters: searches and walks
// see the table as analysed, while clearing and the small pastes work on the table that still
// holds the redone big paste. Returns 1 when the analysis fails or a findNext finds nothing.
int run(const std::wstring& leftPath, const std::wstring& rightPath) {
    const CompareSettings settings;
    ItemSelection pair(settings);
    const std::string left = str::to_utf8(leftPath);
    const std::string right = str::to_utf8(rightPath);
    pair.setPaths(left, right, left, right);
    QuietStatus status;
    bench_tools::Stopwatch watch;
    if (!pair.analyze(status)) {
        std::fprintf(stderr, "editsearch_bench: the analysis failed: %s\n", pair.errorText().c_str());
        return 1;
    }
    printPhase("analyze", watch.lap());
    print(fmt::format("lines {} {}", pair.item(0).rowCount(), pair.item(1).rowCount()));
    print(fmt::format("rows {}", pair.table().rowCount()));

    // Restarts the clock so that printing the counts is not charged to the first search.
    watch.lap();
    const MatchPosition both = pair.findMatches(0, kNeedle, false, true);
    printPhase("findall", watch.lap());
    print(fmt::format("matches {}", both.count));
    // The view side is state of the pair that findMatches goes by, so the same call now counts for
    // one side. It is set back to Both below, before the phases that follow.
    pair.setViewSide(search_side::Left);
    const MatchPosition leftOnly = pair.findMatches(0, kNeedle, false, true);
    printPhase("findall_left", watch.lap());
    pair.setViewSide(search_side::Right);
    const MatchPosition rightOnly = pair.findMatches(0, kNeedle, false, true);
    printPhase("findall_right", watch.lap());
    pair.setViewSide(search_side::Both);
    print(fmt::format("side_matches left {}", leftOnly.count));
    print(fmt::format("side_matches right {}", rightOnly.count));

    const RowSearch search(pair.navigator());
    const int32_t lastRow = pair.table().rowCount() - 1;
    // Both needles are fetched before the clock restarts, so reading the rows is not part of the
    // search times.
    const std::string lastText = rowNeedle(pair, lastRow);
    const std::string firstText = rowNeedle(pair, 0);
    watch.lap();
    int32_t row = 0;
    // Starting at row 0 for the text of the last row makes the search cross the whole table,
    // unless an earlier row holds the same text.
    const int32_t forward =
        search.findNext(row, lastText, true, true, false, false, search_side::Both, pair.item(0), pair.item(1));
    printPhase("findnext_forward", watch.lap());
    // The second search must start from the top as well, whatever the first one left in row.
    row = 0;
    // Searches backward from the first row for that row's own text, so the way to it leads round
    // through the end of the table.
    const int32_t backward =
        search.findNext(row, firstText, false, true, false, true, search_side::Both, pair.item(0), pair.item(1));
    printPhase("findnext_backward_wrap", watch.lap());
    // Zero means that neither side matched. Both texts came from the table itself, so a miss makes
    // the timings meaningless and the run stops before the edits.
    if (forward == 0 || backward == 0) {
        std::fputs("editsearch_bench: findNext missed its row\n", stderr);
        return 1;
    }

    int32_t down = 0;
    // Ends as soon as the answer does not lie further down, which covers both a repeated row and a
    // negative one. With boundaries at 10 and 25 the walk goes 0, 10, 25 and down is 2.
    for (int32_t at = 0;;) {
        const int32_t next = pair.nextBlockBoundary(at);
        if (next <= at)
            break;
        at = next;
        ++down;
    }
    int32_t up = 0;
    // The same walk mirrored: it starts at the last row and ends when the answer is no smaller.
    // One blocks time covers both directions.
    for (int32_t at = lastRow;;) {
        const int32_t previous = pair.previousBlockBoundary(at);
        if (previous >= at)
            break;
        at = previous;
        ++up;
    }
    printPhase("blocks", watch.lap());
    print(fmt::format("blocks {} {}", down, up));
    int32_t steps = 0;
    // A negative row means there is no difference. The first one found is only the starting point
    // and is not counted: differences at rows 4, 9 and 20 give 2 steps, a single one gives 0.
    for (int32_t at = pair.nextDifference(0, 0, true); at >= 0;) {
        const int32_t next = pair.nextDifference(at, 1, true);
        if (next < 0 || next == at)
            break;
        at = next;
        ++steps;
    }
    printPhase("next_difference", watch.lap());
    print(fmt::format("shown_steps {}", steps));

    std::string text = pastedText();
    watch.lap();
    const int32_t middle = pair.table().rowCount() / 2;
    pair.replaceLines(false, middle, 1, std::move(text));
    printPhase("paste_100k", watch.lap());
    const MatchPosition afterPaste = pair.findMatches(0, kNeedle, false, true);
    printPhase("findall_after_paste", watch.lap());
    print(fmt::format("matches_after_paste {}", afterPaste.count));
    pair.undo();
    printPhase("undo_paste", watch.lap());
    // Leaves the big paste in place, so the phases below run on the enlarged table.
    pair.redo();
    printPhase("redo_paste", watch.lap());

    // The row count is read again because the paste changed it; lastRow still dates from before.
    // Setting the mark counts towards clear_left.
    pair.setMark(0, pair.table().rowCount() - 1, marked_side::Left);
    pair.clearMarked();
    printPhase("clear_left", watch.lap());
    pair.undo();
    printPhase("undo_clear", watch.lap());

    // Spreads the pastes over the table: 150,000 rows give a spacing of 1,000, and the last paste
    // lands on row 149,000. Rounding down keeps that row inside the table as counted here.
    const int32_t spacing = pair.table().rowCount() / kSmallPastes;
    for (int32_t i = 0; i < kSmallPastes; ++i)
        pair.replaceLines(i % 2 != 0, i * spacing, 1, fmt::format("small paste {}\r\n", i));
    printPhase("pastes_150", watch.lap());
    print(fmt::format("undo_records {}", pair.history().undoRecords.size()));
    // The peak covers the whole life of the process, so it is printed last to take in every phase.
    bench_tools::printPeakMemory();
    return 0;
}

}  // namespace

int main() {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc != 3) {
        std::fputs("usage: editsearch_bench <left> <right>\n", stderr);
        return 2;
    }
    const std::wstring leftPath = argv[1];
    const std::wstring rightPath = argv[2];
    LocalFree(argv);
    // An exception from the run becomes a message and exit code 2, the code also used for wrong
    // arguments; 1 is left for a failed analysis or a missed search.
    try {
        return run(leftPath, rightPath);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "editsearch_bench: %s\n", e.what());
        return 2;
    }
}
