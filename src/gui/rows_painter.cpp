/*
 * Draws the cached rows of a comparison from top to bottom, then fills the space below them. One
 * RowPaintState lasts for the whole paint, so a row can compare its flags and the presence of its
 * lines with those of the row painted before it. paint_row readies both sides' texts, has the
 * cache compute inline runs where they are wanted and draws the dividing lines, which set the top
 * offsets that the number box and the text then keep to. Search hits and the hashing band are
 * translucent and are laid over finished text. The state of a band's fade lives in hashProgress
 * between paints.
 */
#include "gui/rows_painter.h"

#include <algorithm>
#include <fmt/format.h>
#include <optional>
#include <string>
#include <string_view>

#include "bgd/bgd_queue.h"
#include "compare/item_selection.h"
#include "compare/line_match.h"
#include "gui/device_context.h"
#include "gui/gdi_handles.h"
#include "gui/paint_context.h"
#include "gui/row_cache.h"
#include "gui/scoped_font.h"
#include "gui/view_layout.h"
#include "settings/color_scheme.h"
#include "util/str.h"

namespace {

constexpr COLORREF find_hit_colour = RGB(255, 140, 0);
constexpr uint8_t find_hit_alpha = 100;
constexpr uint8_t find_edge_alpha = 220;
// The hashing band: its body, a brighter tail of six slices and the edge.
constexpr int32_t hash_tail_pixels = 24;
constexpr int hash_tail_slices = 6;
// Alphas at full opacity, kept as doubles because the fade scales them before they are cut to a
// byte: halfway through, the body's 70 becomes 35.
constexpr double hash_body_alpha = 70;
constexpr double hash_slice_alpha[hash_tail_slices] = {85, 100, 115, 130, 145, 160};
constexpr double hash_edge_alpha = 230;
// Shared by the text origin, the inline runs and the search hits; all three must use it or the
// colours slip off their characters.
constexpr int32_t text_inset = 2;

// One side of the row being painted. lineText and cached point into the row cache, so its entries
// must not be resized during a paint. hadLine carries over from row to row, while topOffset is 1
// only under a dividing line, which keeps the box and the text background from covering it.
struct SidePaint {
    const std::optional<std::string>* lineText = nullptr;
    std::string displayText;
    std::string numberText;
    bool hadLine = false;
    bool presenceChanged = false;
    int32_t topOffset = 0;
    int32_t paneLeft = 0;
    int32_t paneRight = 0;
    int32_t numberBoxWidth = 0;
    bool right = false;
    uint32_t editedFlag = 0;
    const CachedSide* cached = nullptr;
};

struct RowPaintState {
    PaintContext& context;
    DeviceContext& target;
    const ViewMetrics& metrics;
    int32_t viewSide;
    uint32_t previousFlags = 0;
    int32_t rowTop = 0;
    int32_t rowBottom = 0;
    uint32_t flags = 0;
    bool inlineOn = false;
    SidePaint left;
    SidePaint right;

    explicit RowPaintState(PaintContext& c) : context(c), target(c.target), metrics(c.metrics), viewSide(c.viewSide) {
        left.right = false;
        left.editedFlag = RowFlags::LeftEdited;
        right.right = true;
        right.editedFlag = RowFlags::RightEdited;
    }
};

// The characters of the tab-expanded line from column `first` on, at most
// `count` of them: a paint never builds more than can show, however long the line.
std::string visible_text(std::string_view line, int32_t tabSize, int32_t first, int32_t count) {
    const int32_t tab = std::max(tabSize, 1);
    const int32_t end = first + count;
    std::string out;
    int32_t column = 0;
    bool taking = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        const auto b = static_cast<unsigned char>(c);
        // Tested only at the start of a character, so the trailing bytes of the last character
        // taken are still copied and no character is cut in half.
        if (column >= end && str::starts_utf8_char(b))
            break;
        if (c == '\t') {
            // A tab may straddle the first column, so its blanks are tested one by one. With tab
            // size 4, first 2 and count 3, "a<tab>bc" gives two blanks for columns 2 and 3, then
            // "b" at column 4; "c" at column 5 ends the loop.
            const int32_t next = (column / tab + 1) * tab;
            for (; column < next; ++column) {
                if (column >= first && column < end)
                    out += ' ';
            }
            taking = false;
            continue;
        }
        if (!str::starts_utf8_char(b)) {
            // Continuation bytes share the fate of their lead byte and take no column of their
            // own.
            if (taking)
                out += c;
            continue;
        }
        taking = column >= first;
        if (taking)
            out += str::shown_byte(c);
        ++column;
    }
    return out;
}

bool has_line(const SidePaint& side) {
    return side.lineText != nullptr && side.lineText->has_value();
}

void prepare_side(RowPaintState& state, SidePaint& side, const CachedSide& cached) {
    PaintContext& c = state.context;
    side.cached = &cached;
    side.lineText = &cached.text;
    const bool present = cached.text.has_value();
    // Compared before hadLine is overwritten on the next line; draw_block_lines later reads the
    // result to mark where a stretch of lines starts or ends on this side.
    side.presenceChanged = present != side.hadLine;
    side.hadLine = present;
    side.displayText.clear();
    side.numberText.clear();
    side.numberBoxWidth = 0;
    if (!present)
        return;
    // Only the characters from the first column on that fit the view are drawn.
    const int32_t cw = std::max(state.metrics.charWidth, 1);
    // The two extra columns cover the remainder lost in the division and a character cut by the
    // right edge: 805 pixels at 8 per character ask for 102 columns.
    side.displayText =
        visible_text(*cached.text, c.settings.tabSize, c.firstColumn, state.metrics.clientWidth / cw + 2);
    if (state.metrics.lineNumberDigits == 0)
        return;
    side.numberBoxWidth = number_box_width(state.metrics);
    const char marker = (state.flags & side.editedFlag) != 0 ? '+' : ' ';
    if (cached.line >= 0)
        side.numberText = fmt::format("{}{}", cached.line + 1, marker);
    else if (marker == '+')
        side.numberText = std::string(static_cast<size_t>(state.metrics.lineNumberDigits), ' ') + marker;
}

void draw_block_lines(RowPaintState& state, bool numberingGap) {
    DeviceContext& t = state.target;
    const ViewMetrics& m = state.metrics;
    const int32_t y = state.rowTop;
    const bool split = state.viewSide == 0;
    if (numberingGap) {
        if (split) {
            t.drawLine(SystemPen::WindowText, 0, y, left_pane_right(m), y);
            t.drawLine(SystemPen::WindowText, right_pane_left(m), y, m.clientWidth, y);
        } else {
            t.drawLine(SystemPen::WindowText, 0, y, m.clientWidth, y);
        }
        // Both sides move down together, since the gap line runs across every shown pane. The
        // per-side lines below are then not needed.
        state.left.topOffset = state.right.topOffset = 1;
        return;
    }
    if ((state.viewSide == 0 || state.viewSide == 1) && state.left.presenceChanged) {
        t.drawLine(SystemPen::WindowText, 1, y, split ? left_pane_right(m) : m.clientWidth, y);
        state.left.topOffset = 1;
    }
    if (state.viewSide != 1 && state.right.presenceChanged) {
        t.drawLine(SystemPen::WindowText, split ? right_pane_left(m) : 1, y, m.clientWidth, y);
        state.right.topOffset = 1;
    }
}

// The mark turns the box from raised to sunken: the left and top edges go from highlight to
// shadow, and the inner shadow at the right and bottom is dropped. With paneLeft 1 and width 40
// the number is clipped to 2..39 unmarked and to 2..40 marked, while the dark line stays at 40.
void paint_number_box(RowPaintState& state, const SidePaint& side, bool marked) {
    if (side.numberBoxWidth <= 0)
        return;
    DeviceContext& t = state.target;
    const int32_t x0 = side.paneLeft;
    const int32_t x1 = x0 + side.numberBoxWidth;
    const int32_t top = state.rowTop + side.topOffset;
    const int32_t bottom = state.rowBottom;
    t.setBackgroundColor(GetSysColor(COLOR_BTNFACE));
    t.setTextColor(GetSysColor(COLOR_WINDOWTEXT));
    SystemPen edge = SystemPen::Shadow;
    RECT clip{};
    if (!marked) {
        t.drawLine(SystemPen::Shadow, x1 - 2, top, x1 - 2, bottom);
        t.drawLine(SystemPen::Shadow, x0 + 1, bottom - 1, x1 - 1, bottom - 1);
        edge = SystemPen::Highlight;
        clip = RECT{x0 + 1, top + 1, x1 - 2, bottom - 1};
    } else {
        clip = RECT{x0 + 1, top + 1, x1 - 1, bottom};
    }
    // A row cut short by the bottom of the text area can leave no height for the number; its edges
    // are still drawn.
    if (top + 1 < clip.bottom) {
        const std::shared_ptr<ScopedFont>& numbers = state.context.lineNumberFont;
        SelectedObject font(t.hdc(), numbers ? numbers->get() : nullptr);
        try {
            t.drawText(x0 + 2, top + 1, clip, side.numberText, true);
        } catch (const std::exception&) {
            // A number that cannot be drawn leaves its box empty.
        }
    }
    t.drawLine(edge, x0, top, x0, bottom);
    t.drawLine(edge, x0, top, clip.right + 1, top);
    t.drawLine(SystemPen::WindowText, x1 - 1, top, x1 - 1, bottom);
}

// The order is a ranking: an edit outranks a pending hash, which outranks a difference. The inline
// colour chosen here reaches the screen for a different row that has no runs to draw piece by
// piece.
const ColorPair& row_pair(const RowPaintState& state, const SidePaint& side) {
    const ColorScheme& s = state.context.colours;
    if ((state.flags & side.editedFlag) != 0)
        return s.modified;
    if ((state.flags & (RowFlags::HashQueued | RowFlags::ContentPending)) != 0)
        return s.dim;
    if ((state.flags & RowFlags::Different) != 0)
        return state.inlineOn ? s.inlineDiff : s.difference;
    return s.normal;
}

// A marked side swaps text and background colours, and this wins over the filler, so a marked gap
// shows the mark too.
void apply_pair(RowPaintState& state, const ColorPair& pair, bool marked, bool gap) {
    if (marked) {
        state.target.setTextColor(pair.background);
        state.target.setBackgroundColor(pair.text);
    } else {
        state.target.setTextColor(pair.text);
        state.target.setBackgroundColor(gap ? state.context.colours.filler : pair.background);
    }
}

void draw_text_quietly(DeviceContext& t, int x, int y, const RECT& clip, std::string_view text) {
    try {
        t.drawText(x, y, clip, text, true);
    } catch (const std::exception&) {
        // Text that cannot be drawn leaves its background.
    }
}

// Columns of the line's bytes: a tab goes to the next tab stop.
class ColumnWalk {
public:
    ColumnWalk(std::string_view text, int32_t tabSize) : text_(text), tab_(std::max(tabSize, 1)) {}
    // Walks forward only, so offsets must be asked for in rising order; a smaller one just returns
    // the column already reached. In exchange a line is walked once however many hits it has. With
    // tab size 4, byte 2 of "a<tab>b" is column 4.
    int32_t columnAt(size_t byte) {
        for (; pos_ < byte && pos_ < text_.size(); ++pos_) {
            const auto b = static_cast<unsigned char>(text_[pos_]);
            if (b == '\t')
                column_ = (column_ / tab_ + 1) * tab_;
            else if (str::starts_utf8_char(b))
                ++column_;
        }
        return column_;
    }

private:
    std::string_view text_;
    int32_t tab_;
    size_t pos_ = 0;
    int32_t column_ = 0;
};

void paint_find_hits(RowPaintState& state, const RECT& textRect, const SidePaint& side) {
    PaintContext& c = state.context;
    const int32_t cw = state.metrics.charWidth;
    if (c.needle.empty() || !has_line(side) || (*side.lineText)->empty() || cw <= 0)
        return;
    const std::string& line = **side.lineText;
    const auto ranges = findAllInLine(line, c.needle, c.search.matchCase, c.search.wholeWord);
    ColumnWalk walk(line, c.settings.tabSize);
    for (const auto& [begin, end] : ranges) {
        const int32_t cb = walk.columnAt(begin);
        const int32_t ce = walk.columnAt(end);
        auto x = [&](int32_t column) {
            // With first column 10, 8 pixels per character and the text area starting at 41, a hit
            // over columns 12 to 15 spans pixels 59 to 83. Clamping keeps a long hit out of the
            // number box and the other pane.
            return std::clamp((column - c.firstColumn) * cw + static_cast<int32_t>(textRect.left) + text_inset,
                              static_cast<int32_t>(textRect.left), static_cast<int32_t>(textRect.right));
        };
        const int32_t x0 = x(cb);
        const int32_t x1 = x(ce);
        // A hit scrolled out of sight is clamped to the same edge at both ends and has no width
        // left.
        if (x0 >= x1)
            continue;
        const int32_t top = textRect.top;
        const int32_t bottom = textRect.bottom;
        c.translucent.fill(RECT{x0, top, x1, bottom}, find_hit_colour, find_hit_alpha);
        c.translucent.fill(RECT{x0, top, x1, top + 1}, find_hit_colour, find_edge_alpha);
        c.translucent.fill(RECT{x0, bottom - 1, x1, bottom}, find_hit_colour, find_edge_alpha);
        c.translucent.fill(RECT{x0, top, x0 + 1, bottom}, find_hit_colour, find_edge_alpha);
        c.translucent.fill(RECT{x1 - 1, top, x1, bottom}, find_hit_colour, find_edge_alpha);
    }
}

void paint_row_text(RowPaintState& state, const SidePaint& side, bool marked) {
    PaintContext& c = state.context;
    DeviceContext& t = state.target;
    const RECT textRect{side.paneLeft + side.numberBoxWidth, state.rowTop + side.topOffset, side.paneRight,
                        state.rowBottom};
    // The number box may use up a narrow pane, and a cut row may have no height below its dividing
    // line.
    if (textRect.right <= textRect.left || textRect.bottom <= textRect.top)
        return;
    const bool gap = !has_line(side);
    const ColorPair& pair = row_pair(state, side);
    const int32_t textLeft = textRect.left;
    const int32_t textRight = textRect.right;
    const int32_t cw = state.metrics.charWidth;
    const std::vector<InlineRun>& runs = side.cached->runs;
    if (state.inlineOn && !runs.empty()) {
        const ColorScheme& s = c.colours;
        auto x = [&](int32_t v) {
            const int32_t col = std::max(0, v - c.firstColumn);
            // Columns left of the view collapse to 0, and column 0 gets no inset, so the first run
            // also paints the strip before the text. With textLeft 41 and 8 pixels per character,
            // a run 0..3 covers 41 to 67 and the next one starts at 67.
            return textLeft + col * cw + (col > 0 ? text_inset : 0);
        };
        for (const InlineRun& run : runs) {
            const int32_t runLeft = x(run.start);
            // The empty run that ends the list stands for the rest of the row and is stretched to
            // the pane's edge; without it the area after the text would stay unpainted.
            const int32_t runRight =
                run.start == run.end ? textRight : std::min(textRight, std::max(textLeft, x(run.end)));
            if (runLeft >= runRight)
                continue;
            const ColorPair* runPair = &s.normal;
            // Same ranking as row_pair: an edit hides the inline colours. Equal runs take the
            // plain difference colour only in a row flagged Different, so those of a merely
            // relocated pair look normal.
            if ((state.flags & side.editedFlag) != 0)
                runPair = &s.modified;
            else if (run.differs != 0)
                runPair = &s.inlineDiff;
            else if ((state.flags & RowFlags::Different) != 0)
                runPair = &s.difference;
            apply_pair(state, *runPair, marked, gap);
            // The whole text is drawn from the same origin for every run and only the clip
            // changes, so characters keep their places across run borders. The height comes from
            // rowTop, not topOffset, so a dividing line does not push the text down.
            draw_text_quietly(t, textLeft + text_inset, state.rowTop + 1,
                              RECT{runLeft, textRect.top, runRight, textRect.bottom}, side.displayText);
        }
    } else {
        apply_pair(state, pair, marked, gap);
        draw_text_quietly(t, textLeft + text_inset, state.rowTop + 1, textRect, side.displayText);
    }
    paint_find_hits(state, textRect, side);
}

// A pane showing an image gets no rows, and with both panes shown, one outside the repainted area
// is skipped.
bool side_shown_left(const RowPaintState& state) {
    const RECT& paint = state.target.paintRect();
    return !state.context.leftImage &&
           (state.viewSide == 1 || (state.viewSide == 0 && paint.left < left_pane_right(state.metrics)));
}

bool side_shown_right(const RowPaintState& state) {
    const RECT& paint = state.target.paintRect();
    return !state.context.rightImage &&
           (state.viewSide == 2 || (state.viewSide == 0 && paint.right >= right_pane_left(state.metrics)));
}

// False at the end of the cached rows.
bool paint_row(RowPaintState& state, int32_t index) {
    PaintContext& c = state.context;
    RowCache& cache = c.rowCache;
    const int32_t r = cache.tableRow(index);
    if (r < 0)
        return false;
    const RECT& paint = state.target.paintRect();
    // A row outside the repainted area still counts as a row, so the walk goes on to those below
    // it.
    if (paint.top > state.rowBottom || paint.bottom < state.rowTop)
        return true;
    CachedRow& entry = cache.entries[static_cast<size_t>(index)];
    const CachedSide& flagSide = cache.viewSide == 1 ? entry.left : entry.right;
    // Both sides are painted by one set of flags: the left entry's in a left-only view, otherwise
    // the right's.
    state.flags = flagSide.flags;
    state.inlineOn = c.inlineDifferences && (state.flags & (RowFlags::Different | RowFlags::RelocatedPair)) != 0;
    prepare_side(state, state.left, entry.left);
    prepare_side(state, state.right, entry.right);
    if (state.inlineOn) {
        // The cache reads the settings through this pointer, so it must be set before the call.
        // The runs land in the entry that prepare_side pointed each side at.
        cache.settings = &c.settings;
        cache.computeInlineRuns(index, entry.left.text, entry.right.text, c.folderView);
    }
    state.left.topOffset = state.right.topOffset = 0;
    if (index > 0) {
        constexpr uint32_t state_bits = RowFlags::Different | RowFlags::NearDifference;
        const uint32_t before = state.previousFlags & state_bits;
        const uint32_t now = state.flags & state_bits;
        // A jump in table rows means rows are hidden between. It gets a line only where both
        // neighbours are of one kind: table rows 7 and 12, both plain or both with a difference
        // bit. Otherwise only changes of line presence are marked.
        const bool numberingGap =
            !c.folderView && (before == now || (before != 0 && now != 0)) && cache.tableRow(index - 1) != r - 1;
        draw_block_lines(state, numberingGap);
    }
    state.previousFlags = state.flags;
    const ViewMetrics& m = state.metrics;
    // Cuts the last row at the end of the text area; paint_rows works out rowBottom afresh for the
    // next row, so the cut does not carry over.
    if (state.rowBottom > m.textBottom)
        state.rowBottom = m.textBottom;
    if (state.rowTop >= m.textBottom)
        return true;
    state.target.drawLine(SystemPen::WindowText, 0, state.rowTop, 0, state.rowBottom);

    bool inMark = false;
    int32_t marked = 0;
    if (c.model != nullptr) {
        // The mark may run upwards: start 9 and end 5 cover rows 5 to 9. If either end is
        // negative, nothing is marked.
        const int32_t a = std::min(c.model->markStart(), c.model->markEnd());
        const int32_t b = std::max(c.model->markStart(), c.model->markEnd());
        inMark = a >= 0 && r >= a && r <= b;
        marked = inMark ? c.model->markedSides() : 0;
    }
    const bool split = state.viewSide == 0;
    if (side_shown_left(state)) {
        state.left.paneLeft = 1;
        state.left.paneRight = split ? left_pane_right(m) : m.clientWidth;
        paint_number_box(state, state.left, (marked & marked_side::Left) != 0);
        paint_row_text(state, state.left, (marked & marked_side::Left) != 0);
    }
    if (side_shown_right(state)) {
        state.right.paneLeft = split ? right_pane_left(m) : 1;
        state.right.paneRight = m.clientWidth;
        paint_number_box(state, state.right, (marked & marked_side::Right) != 0);
        paint_row_text(state, state.right, (marked & marked_side::Right) != 0);
    }
    if (split)
        state.target.drawSeparator(m.separatorX, state.rowTop - 2, state.rowBottom);
    // The entry in hashProgress outlives the queued flag, and testing for it lets the band fade
    // out after the hash is done.
    if ((state.flags & RowFlags::HashQueued) != 0 || (c.hashProgress != nullptr && c.hashProgress->contains(r)))
        paint_hash_overlay(c, r, state.rowTop, state.rowBottom);
    return true;
}

void fill_below_rows(RowPaintState& state, int32_t y) {
    const ViewMetrics& m = state.metrics;
    if (y <= 0)
        y = m.textTop;
    if (y >= m.textBottom)
        return;
    state.target.setBackgroundColor(state.context.colours.filler);
    draw_text_quietly(state.target, 0, y, RECT{0, y, m.clientWidth, m.textBottom}, "");
    state.target.drawLine(SystemPen::WindowText, 0, y, m.clientWidth, y);
}

}  // namespace

void paint_rows(PaintContext& context, int32_t lastIndex) {
    RowPaintState state(context);
    state.rowTop = context.metrics.textTop;
    state.rowBottom = state.rowTop + context.metrics.rowPitch;
    for (int32_t i = 0; i <= lastIndex; ++i) {
        if (!paint_row(state, i))
            break;
        state.rowTop += context.metrics.rowPitch;
        state.rowBottom = state.rowTop + context.metrics.rowPitch;
    }
    fill_below_rows(state, state.rowTop);
}

void paint_hash_overlay(PaintContext& c, int32_t row, int32_t top, int32_t bottom) {
    if (c.queue == nullptr || c.hashProgress == nullptr || c.model == nullptr)
        return;
    EditableDiffTable& table = c.model->table();
    if (row < 0 || row >= table.rowCount())
        return;
    int32_t percents[2] = {0, 0};
    // The queue knows items by row key, while hashProgress is keyed by table row.
    const bool running = c.queue->itemProgress(table.rowKey(row), percents[0], percents[1]);
    auto found = c.hashProgress->find(row);
    // Neither running nor fading: leaving here keeps the lookup below from creating an entry for a
    // row that was never seen hashing.
    if (!running && found == c.hashProgress->end())
        return;
    const uint32_t now = c.now();
    HashProgressEntry& entry = (*c.hashProgress)[row];
    entry.lastUpdate = now;
    const ViewMetrics& m = c.metrics;
    const bool split = c.viewSide == 0;
    bool fadesOver = true;
    for (int side = 0; side < 2; ++side) {
        double opacity = 1.0;
        if (running) {
            entry.percent[side] = percents[side];
            // A row hashed again during its fade drops the fade and shows live progress.
            entry.fadeStart[side] = 0;
            fadesOver = false;
        } else {
            if (entry.fadeStart[side] == 0) {
                // The first paint after the hash ends fills the band to the full pane, whatever
                // percentage was last seen, and the fade starts from there.
                entry.percent[side] = 100;
                // 0 means "not fading": a clock at 0 starts the fade at 1.
                entry.fadeStart[side] = now != 0 ? now : 1;
            }
            // Unsigned subtraction gives the right span even when the clock wraps past its
            // maximum.
            const uint32_t elapsed = now - entry.fadeStart[side];
            if (elapsed >= hash_fade_ms)
                continue;
            // Cleared before the test for a shown pane, so a hidden side keeps the entry alive as
            // well. After 150 of 300 ms the opacity is 0.5.
            fadesOver = false;
            opacity = 1.0 - static_cast<double>(elapsed) / hash_fade_ms;
        }
        const int32_t percent = entry.percent[side];
        const bool shown = side == 0 ? (c.viewSide == 0 || c.viewSide == 1) : (c.viewSide == 0 || c.viewSide == 2);
        if (percent < 1 || !shown)
            continue;
        const int32_t paneLeft = side == 0 ? 1 : (split ? right_pane_left(m) : 1);
        const int32_t paneRight = side == 0 ? (split ? left_pane_right(m) : m.clientWidth) : m.clientWidth;
        const auto baseAlpha = static_cast<int>(opacity * hash_body_alpha);
        const int32_t w = percent * (paneRight - paneLeft) / 100;
        if (w <= 0 || baseAlpha == 0)
            continue;
        const COLORREF colour = GetSysColor(COLOR_HIGHLIGHT);
        const int32_t edge = paneLeft + w;
        if (percent < 100) {
            // At 50 percent of a pane from 1 to 401, w is 200 and the edge 201: the body fills 1
            // to 177, six slices of 4 pixels fill 177 to 201, and the last pixel is painted once
            // more as the edge. A band of 24 pixels or less is all tail.
            const int32_t t = std::min(w, hash_tail_pixels);
            const int32_t j = edge - t;
            if (t < w)
                c.translucent.fill(RECT{paneLeft, top, j, bottom}, colour, static_cast<uint8_t>(baseAlpha));
            int32_t from = std::max(j, paneLeft);
            for (int k = 1; k <= hash_tail_slices; ++k) {
                const int32_t to = k < hash_tail_slices ? j + t * k / hash_tail_slices : edge;
                c.translucent.fill(RECT{from, top, to, bottom}, colour,
                                   static_cast<uint8_t>(opacity * hash_slice_alpha[k - 1]));
                from = to;
            }
            c.translucent.fill(RECT{edge - 1, top, edge, bottom}, colour,
                               static_cast<uint8_t>(opacity * hash_edge_alpha));
        } else {
            c.translucent.fill(RECT{paneLeft, top, edge, bottom}, colour, static_cast<uint8_t>(baseAlpha));
        }
    }
    // Without this the entry would keep paint_row calling here for a band that no longer shows.
    if (!running && fadesOver)
        c.hashProgress->erase(row);
}
