// Times Copy, Find and Paste of an analysed text pair:
//   copypaste_bench <left> <right>
// Prints one "key value..." line per measure:
//   rows <n>
//   phase analyze|copy_text|copy_clipboard|first_paste_read|find|paste_<lines> <seconds>
//   copy_bytes <n>
//   matches <position> <count>
#include <windows.h>
#include <shellapi.h>

#include <fmt/format.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "bench_support.h"
#include "compare/item_selection.h"
#include "compare/row_search.h"
#include "gui/clipboard_text_owner.h"
#include "settings/compare_settings.h"
#include "util/clipboard.h"
#include "util/console.h"
#include "util/status_io.h"
#include "util/str.h"
#include "view/side_by_side_text.h"

namespace {

// Passed to SideBySideText, so it shapes the rendered text and with it the copy_bytes figure:
// outputs compare only between runs that use the same value.
constexpr int16_t kLineNumberDigits = 7;
// Each size doubles the one before: a paste whose cost grows in step with its lines takes about
// twice as long at each step, a quadratic one about four times.
constexpr int32_t kPasteSizes[] = {100'000, 200'000, 400'000};

void print(const std::string& line) { console::write_line(line); }
void printPhase(const std::string& name, double seconds) { print(fmt::format("phase {} {:.4f}", name, seconds)); }

// Reports no abort, so the analysis is never asked to stop early through it.
class QuietStatus final : public StatusIO {
public:
    bool poll() override { return false; }
    bool isLive() override { return false; }
    bool aborted() override { return false; }
};

// The number makes each line differ from the others, and each line ends in a line break, the last
// one included. Callers build the text before restarting the clock, which keeps its making out of
// the paste times.
std::string pastedText(int32_t lines) {
    std::string text;
    for (int32_t i = 0; i < lines; ++i)
        text += fmt::format("pasted line {} near the harbor wall\r\n", i);
    return text;
}

// A word of the last row's text: the search has the whole table to cross.
std::string lastRowWord(ItemSelection& pair) {
    const int32_t last = pair.table().rowCount() - 1;
    // The left side wins, then the right, and "harbor" stands in only when neither side has text
    // for the row.
    std::string text = pair.lineText(last, 0).value_or(pair.lineText(last, 1).value_or("harbor"));
    const size_t blank = text.find(' ');
    return blank == std::string::npos ? text : text.substr(0, blank);
}

// Measures in an order that keeps the pair unchanged for as long as possible: copying and
// searching come first, and each paste is undone before the next. Returns 1 only when the analysis
// fails; clipboard trouble is reported on stderr and the run goes on.
int run(const std::wstring& leftPath, const std::wstring& rightPath) {
    CompareSettings settings;
    settings.flags |= compare_flags::ShowMatching | compare_flags::LineNumbers;
    ItemSelection pair(settings);
    const std::string left = str::to_utf8(leftPath);
    const std::string right = str::to_utf8(rightPath);
    pair.setPaths(left, right, left, right);
    QuietStatus status;
    bench_tools::Stopwatch watch;
    if (!pair.analyze(status)) {
        std::fprintf(stderr, "copypaste_bench: the analysis failed: %s\n", pair.errorText().c_str());
        return 1;
    }
    printPhase("analyze", watch.lap());
    const int32_t rows = pair.table().rowCount();
    print(fmt::format("rows {}", rows));

    pair.setMark(0, rows - 1, marked_side::Left | marked_side::Right);
    // The dropped result restarts the clock, so printing the rows and setting the mark stay out of
    // copy_text.
    watch.lap();
    SideBySideText builder(pair, kLineNumberDigits, 0, false, settings);
    std::string text = builder.render();
    printPhase("copy_text", watch.lap());
    // Taken before the text is moved into the clipboard owner, because the size is needed again to
    // check what is pasted back.
    const size_t copyBytes = text.size();
    print(fmt::format("copy_bytes {}", copyBytes));
    ClipboardTextOwner owner;
    const ClipboardTextOwner::Outcome put = owner.put(nullptr, std::move(text));
    if (put.error)
        std::fprintf(stderr, "copypaste_bench: the clipboard failed: %s\n", put.error->text.c_str());
    printPhase("copy_clipboard", watch.lap());
    // A promised text costs its transfer when first pasted instead.
    {
        // The enclosing braces destroy the Clipboard before the next lap, so its destructor is
        // part of first_paste_read.
        Clipboard clipboard(nullptr);
        const std::optional<std::string> pastedBack = clipboard.getText();
        if (!pastedBack || pastedBack->size() != copyBytes)
            std::fprintf(stderr, "copypaste_bench: the clipboard gave back another text\n");
    }
    printPhase("first_paste_read", watch.lap());

    const std::string word = lastRowWord(pair);
    int32_t row = 0;
    const int32_t sides = RowSearch(pair.navigator())
                              .findNext(row, word, true, true, false, false, 0, pair.item(0), pair.item(1));
    const MatchPosition place = pair.findMatches(row, word, true, false);
    printPhase("find", watch.lap());
    print(fmt::format("matches {} {} sides {}", place.position, place.count, sides));

    // The undo puts the pair back, so each size is pasted into the same table and the row count
    // read after the analysis still gives its middle: 1001 rows give row 500. The lap is taken
    // before the undo, and the next one restarts the clock after it.
    for (const int32_t lines : kPasteSizes) {
        std::string pasted = pastedText(lines);
        watch.lap();
        pair.replaceLines(true, rows / 2, 1, std::move(pasted));
        printPhase(fmt::format("paste_{}", lines), watch.lap());
        pair.undo();
    }
    return 0;
}

}  // namespace

int main() {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc != 3) {
        std::fprintf(stderr, "usage: copypaste_bench <left> <right>\n");
        return 2;
    }
    const std::wstring leftPath = argv[1];
    const std::wstring rightPath = argv[2];
    // The argument array and its strings are one allocation, so the paths are copied out before it
    // is freed.
    LocalFree(argv);
    return run(leftPath, rightPath);
}
