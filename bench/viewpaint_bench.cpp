// Times the comparison view painting and scrolling a compared pair in a real
// main window of 1280 x 1000 client pixels:
//   viewpaint_bench <left> <right> <long10k-left> <long10k-right> <long100k-left>
//                   <long100k-right> <long1m-left> <long1m-right>
// Prints "viewpaint <measure>-ms <milliseconds>" per measure, the peer (one
// ExtTextOutW per visible line per pane into a buffer of the same size), the
// worst repaint or scroll, and last the worst full repaint over the peer.
#include <windows.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_support.h"
#include "app/command_ids.h"
#include "compare/item_selection.h"
#include "gui/disp_window.h"
#include "gui/gdi_handles.h"
#include "gui/scoped_font.h"
#include "app/main_window/main_window.h"
#include "settings/norvo_options.h"
#include "util/console.h"
#include "util/str.h"

namespace {

// Times repaints, scrolls and commands of a real main window and sets the slowest full repaint
// against plain text output of cached rows. Bench holds the window and its options; main opens a
// pair, moves to a row and hands a closure to median_of or milliseconds_of, and report keeps and
// prints the figure. The order of measures matters, because each starts from the scroll position,
// row cache and show-matching state left by the ones before. The plain text output is timed before
// the long-line pairs replace the first pair.
constexpr int client_width = 1280;
constexpr int client_height = 1000;
constexpr int repeats = 5;

void print(const std::string& line) { console::write_line(line); }

void pump() {
    // Handles what is already queued and returns without waiting, so painting left over from
    // creating the window or opening a pair does not fall into the next measure.
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

double milliseconds_of(auto&& action) {
    bench_tools::Stopwatch watch;
    action();
    // GDI batches drawing calls per thread; without the flush, some of the drawing could run after
    // the clock is read.
    GdiFlush();
    return watch.lap() * 1000.0;
}

// The middle of a few runs: other programs share the machine.
double median_of(auto&& action) {
    std::vector<double> runs;
    for (int i = 0; i < repeats; ++i)
        runs.push_back(milliseconds_of(action));
    std::sort(runs.begin(), runs.end());
    // Five runs give index 5 / 2 = 2, so 5, 6, 7, 9 and 30 ms yield 7 and the one slow run has no
    // effect.
    return runs[runs.size() / 2];
}

class Bench {
public:
    Bench(HINSTANCE instance) {
        options.xLeft = 0;
        options.yTop = 0;
        RECT outer{0, 0, client_width, client_height};
        // Turns the wanted client size into an outer size. Left and top go negative, so the size
        // is the difference of the edges: with an 8-pixel frame, -8 to 1288 gives 1296.
        AdjustWindowRect(&outer, WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL, FALSE);
        options.cxWidth = outer.right - outer.left;
        options.cyHeight = outer.bottom - outer.top;
        options.zoomed = 0;
        registerMainWindowClass(instance);
        window = std::make_unique<MainWindow>(instance, SW_SHOWNORMAL, options);
        hwnd = window->hwnd();
        pump();
    }

    void open(const std::string& left, const std::string& right) {
        window->openStartPaths(left, right);
        window->compareCurrent();
        pump();
    }

    DispWindow& view() { return *window->view(); }
    ItemSelection& pair() { return window->currentSelection(); }

    void repaint() {
        InvalidateRect(hwnd, nullptr, FALSE);
        // UpdateWindow sends WM_PAINT straight to the window procedure, so the painting is over
        // when it returns and counts in the measured time.
        UpdateWindow(hwnd);
    }
    // Sent rather than posted, so the call returns only after the handler has finished and the
    // timing covers it.
    void command(int id) { SendMessageA(hwnd, WM_COMMAND, id, 0); }
    void vscroll(int code) { SendMessageA(hwnd, WM_VSCROLL, code, 0); }
    void moveTo(int32_t row) {
        // The view scrolls by a distance, not to a row, so the way from the present top row is
        // worked out first, taking into account whether matching rows are hidden.
        view().scrollVertical(pair().table().shownDistance(pair().topRow(), row, !showsMatching()), false);
        UpdateWindow(hwnd);
    }
    bool showsMatching() const { return (options.compare.flags & compare_flags::ShowMatching) != 0; }
    void setShowMatching(bool show) {
        if (show)
            options.compare.flags |= compare_flags::ShowMatching;
        else
            options.compare.flags &= ~compare_flags::ShowMatching;
        // The flag is changed directly and not through the menu command, so the cached rows are
        // dropped and the window repainted here.
        view().rowCache().clearAll();
        repaint();
    }

    // One ExtTextOutW per visible line per pane into a bitmap of the window's size.
    double peer() {
        HDC screen = GetDC(hwnd);
        MemoryDc memory(CreateCompatibleDC(screen));
        // Made from the window's DC because a new memory DC holds a one-pixel monochrome bitmap,
        // and a bitmap compatible with that would be monochrome too.
        BitmapHandle bitmap(CreateCompatibleBitmap(screen, client_width, client_height));
        ReleaseDC(hwnd, screen);
        SelectedObject selected(memory.get(), bitmap.get());
        SelectedObject font(memory.get(), view().textFont()->get());
        std::vector<std::wstring> lines[2];
        // Takes the rows the last paint left in the cache, so the view must have been painted
        // before. Converting to UTF-16 here keeps that cost out of the timed part.
        for (const CachedRow& row : view().rowCache().entries) {
            lines[0].push_back(str::to_utf16(row.left.text.value_or("")));
            lines[1].push_back(str::to_utf16(row.right.text.value_or("")));
        }
        const ViewMetrics& m = view().metrics();
        return median_of([&] {
            for (int side = 0; side < 2; ++side) {
                const int x = side == 0 ? 1 : right_pane_left(m);
                const RECT clip{x, m.textTop, side == 0 ? left_pane_right(m) : m.clientWidth, m.textBottom};
                int y = m.textTop;
                for (const std::wstring& line : lines[side]) {
                    // The last band is cut at the bottom of the text area: with a pitch of 16, y
                    // at 980 and the bottom at 990, it ends at 990, not 996.
                    RECT band{clip.left, y, clip.right, std::min<int>(y + m.rowPitch, clip.bottom)};
                    ExtTextOutW(memory.get(), x, y, ETO_CLIPPED | ETO_OPAQUE, &band, line.c_str(),
                                static_cast<UINT>(std::min<size_t>(line.size(), 2048)), nullptr);
                    y += m.rowPitch;
                }
            }
        });
    }

    // Declared before window, so it is destroyed after the window that was built with it.
    NorvoOptions options;
    std::unique_ptr<MainWindow> window;
    HWND hwnd = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 9) {
        std::fprintf(stderr, "usage: viewpaint_bench <left> <right> and three pairs of long-line files\n");
        return 2;
    }
    Bench bench(GetModuleHandleA(nullptr));
    std::vector<std::pair<std::string, double>> figures;
    double worstFull = 0;
    auto report = [&](const std::string& name, double ms, bool full) {
        figures.emplace_back(name, ms);
        if (full)
            worstFull = std::max(worstFull, ms);
        print(fmt::format("viewpaint {}-ms {:.2f}", name, ms));
    };

    bench.open(argv[1], argv[2]);
    const int32_t rows = bench.pair().table().rowCount();
    print(fmt::format("viewpaint rows {}", rows));
    for (bool show : {true, false}) {
        bench.setShowMatching(show);
        const std::string kind = show ? "shown" : "hidden";
        bench.moveTo(0);
        report("full-top-" + kind, median_of([&] { bench.repaint(); }), true);
        bench.moveTo(rows / 2);
        report("full-middle-" + kind, median_of([&] { bench.repaint(); }), true);
        bench.moveTo(rows - 1);
        report("full-end-" + kind, median_of([&] { bench.repaint(); }), true);
    }
    // A repaint that reads every line again.
    bench.moveTo(rows / 2);
    // The cache is cleared inside the timed part; cleared once beforehand, it would be cold for
    // the first of the five runs only.
    report("cold-middle", median_of([&] {
               bench.view().rowCache().clearAll();
               bench.repaint();
           }),
           false);
    // The loop above ended with matching rows hidden; the scroll measures run with them shown.
    bench.setShowMatching(true);
    bench.moveTo(rows / 3);
    const double lineDown = median_of([&] { bench.vscroll(SB_LINEDOWN); });
    report("line-down", lineDown, false);
    report("strip-repaint", median_of([&] {
               const ViewMetrics& m = bench.view().metrics();
               const RECT strip{0, m.rowsBottom - 2 * m.rowPitch, m.clientWidth, m.rowsBottom};
               InvalidateRect(bench.hwnd, &strip, FALSE);
               UpdateWindow(bench.hwnd);
           }),
           false);
    report("scrollwindow-alone", median_of([&] {
               const ViewMetrics& m = bench.view().metrics();
               const RECT area{0, m.rowsTop, m.clientWidth, m.rowsBottom};
               // Moves the pixels up one row without telling the view. ValidateRect then drops the
               // uncovered strip from the update region, so no paint follows and the copying alone
               // is timed.
               ScrollWindow(bench.hwnd, 0, -m.rowPitch, nullptr, &area);
               ValidateRect(bench.hwnd, nullptr);
           }),
           false);
    report("scrollbar-position", median_of([&] {
               static int flip = 0;
               // Alternates between two positions, first rows / 2 and then rows / 3, so that each
               // run really moves the thumb.
               SetScrollPos(bench.hwnd, SB_VERT, (flip ^= 1) != 0 ? rows / 2 : rows / 3, TRUE);
           }),
           false);
    report("textarea-repaint", median_of([&] {
               const ViewMetrics& m = bench.view().metrics();
               const RECT area{0, m.rowsTop, m.clientWidth, m.rowsBottom};
               InvalidateRect(bench.hwnd, &area, FALSE);
               UpdateWindow(bench.hwnd);
           }),
           false);
    // The bars are drawn once a run of scrolls pauses: one line down, then
    // that drawing alone.
    report("bar-redraw", median_of([&] {
               bench.vscroll(SB_LINEDOWN);
               // The line scroll's own median is subtracted: 3.0 ms together and 2.2 for the
               // scroll leave 0.8. As a difference of two medians, it can fall slightly below
               // zero.
               bench.window->redrawScrollBars();
           }) - lineDown,
           false);
    report("page-down", median_of([&] { bench.vscroll(SB_PAGEDOWN); }), false);
    bench.moveTo(0);
    // Timed once, since a second move to the same row would have no distance to cover. The
    // division comes first: 1005 rows give 900.
    report("thumb-90", milliseconds_of([&] { bench.moveTo(rows / 10 * 9); }), false);
    bench.moveTo(rows / 4);
    report("next-difference", median_of([&] { bench.command(IDM_NEXT_DIFFERENCE); }), false);
    bench.moveTo(0);
    report("ctrl-end", milliseconds_of([&] { bench.command(IDM_BOTTOM); }), false);
    // Matching areas hidden there (F7): the page is filled again from the
    // rows still shown and repainted; each run then shows them again and
    // goes back to the bottom.
    std::vector<double> hides;
    for (int i = 0; i < repeats; ++i) {
        hides.push_back(milliseconds_of([&] {
            bench.command(IDM_HIDE_MATCHING);
            UpdateWindow(bench.hwnd);
        }));
        // The command toggles, so this untimed second one shows the matching rows again and every
        // run starts from the same state.
        bench.command(IDM_HIDE_MATCHING);
        bench.command(IDM_BOTTOM);
        UpdateWindow(bench.hwnd);
    }
    std::sort(hides.begin(), hides.end());
    report("hide-at-bottom", hides[hides.size() / 2], false);

    // Must come before the long pairs are opened, as it draws the rows cached from the first pair.
    const double peer = bench.peer();

    // Every visible row carries a fading hash band.
    bench.moveTo(rows / 2);
    const uint32_t now = GetTickCount();
    report("hash-bands", median_of([&] {
               for (int32_t i = 0; i <= bench.view().visibleRows(); ++i) {
                   HashProgressEntry& entry = bench.view().hashProgress()[bench.pair().topRow() + i];
                   entry.percent[0] = entry.percent[1] = 100;
                   // Set anew in each run, so the fade is about 100 ms old at every repaint
                   // however long the earlier ones took.
                   entry.fadeStart[0] = entry.fadeStart[1] = GetTickCount() - 100;
                   entry.lastUpdate = now;
               }
               bench.repaint();
           }),
           false);
    bench.view().hashProgress().clear();

    // Screens of long changed lines: the first paint, then a repaint.
    const char* sizes[] = {"10k", "100k", "1m"};
    for (int i = 0; i < 3; ++i) {
        // The pairs follow the first two paths: i = 1 takes argv[5] and argv[6], the 100k files.
        bench.open(argv[3 + 2 * i], argv[4 + 2 * i]);
        // Opening the pair may already have painted it, so the cache is emptied to make the next
        // repaint read its rows again.
        bench.view().rowCache().clearAll();
        report(fmt::format("long-{}-first", sizes[i]), milliseconds_of([&] { bench.repaint(); }), false);
        report(fmt::format("long-{}-again", sizes[i]), median_of([&] { bench.repaint(); }), false);
    }

    print(fmt::format("viewpaint peer-ms {:.2f}", peer));
    double worst = 0;
    for (const auto& [name, ms] : figures) {
        // The bar is drawn once scrolls pause, apart from any scroll.
        const bool barAlone = name == "scrollbar-position" || name == "bar-redraw";
        // rfind with position 0 matches only at the start of the name, so this leaves out the
        // long-line figures as well as the two bar figures.
        if (name.rfind("long-", 0) != 0 && !barAlone)
            worst = std::max(worst, ms);
    }
    print(fmt::format("viewpaint worst-ms {:.2f}", worst));
    bench_tools::printPeakMemory();
    DestroyWindow(bench.hwnd);
    // Only figures reported as full count here: 12 ms over a peer of 4 prints 3.00. A peer time of
    // zero prints 0.00 instead of dividing.
    print(fmt::format("viewpaint ratio {:.2f}", peer > 0 ? worstFull / peer : 0.0));
    return 0;
}
