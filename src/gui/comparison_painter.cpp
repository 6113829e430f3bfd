/*
 * Paints the header, the column-header bar and the status bar around a comparison's rows, on
 * screen or on a printer. Each public function first compares the area to repaint with its own
 * band, then draws the frame lines, selects the header font and goes on to the text. Header and
 * status texts are held as segments, which fitSegments fits to the width, and are drawn as
 * coloured runs from left to right. The font must be selected before fitting, since widths are
 * measured on the same device context that later draws.
 */
#include "gui/comparison_painter.h"

#include <algorithm>
#include <fmt/format.h>
#include <optional>
#include <utility>
#include <vector>

#include "compare/item_selection.h"
#include "gui/device_context.h"
#include "gui/gdi_handles.h"
#include "gui/paint_context.h"
#include "gui/scoped_font.h"
#include "gui/view_layout.h"
#include "item/column_set.h"
#include "item/file_info_record.h"
#include "util/grouped_number.h"
#include "view/info_text.h"
#include "view/run_colour.h"
#include "view/status_segment.h"

namespace {

constexpr COLORREF white = RGB(255, 255, 255);
constexpr int32_t box_text_inset = 4;
constexpr int32_t box_text_top = 3;
// The status bar: the progress behind the first segment that has one, the
// gaps between segments and the rounded badges.
constexpr COLORREF progress_fill = RGB(216, 232, 247);
constexpr COLORREF progress_edge = RGB(29, 111, 184);
constexpr int32_t segment_gap = 10;
constexpr int32_t segment_after = 8;
constexpr int32_t badge_padding = 6;
constexpr int badge_corner = 10;

// Draws transparently, so a badge or the progress fill already painted underneath stays visible
// around the letters.
void draw_run(DeviceContext& t, int x, int y, const RECT& clip, std::string_view text) {
    try {
        t.drawText(x, y, clip, text, false);
    } catch (const std::exception&) {
        // A run that cannot be drawn leaves its place empty.
    }
}

COLORREF bar_fill(const PaintContext& c) {
    return c.target.isPrinter() ? white : GetSysColor(COLOR_BTNFACE);
}

HFONT header_font(const PaintContext& c) {
    return c.headerFont ? c.headerFont->get() : nullptr;
}

// The two edge rows and two face rows at y0 to y0 + 3 are why the boxes start at headerTop + 4.
// With headerTop 0 and headerBottom 40, y1 is 39: the boxes span rows 4 to 37 and the last two
// lines fill rows 38 and 39.
void draw_header_frame(DeviceContext& t, int32_t w, int32_t y0, int32_t y1, int32_t s) {
    t.drawLine(SystemPen::Shadow, 0, y0, w, y0);
    t.drawLine(SystemPen::Highlight, 0, y0 + 1, w, y0 + 1);
    t.drawLine(SystemPen::Face, 0, y0 + 2, w, y0 + 2);
    t.drawLine(SystemPen::Face, 0, y0 + 3, w, y0 + 3);
    for (int32_t x : {0, 1, s, w - 1, w - 2}) {
        if (x == s && s <= 0)
            continue;
        t.drawLine(SystemPen::Face, x, y0 + 4, x, y1);
    }
    t.drawLine(SystemPen::Face, 0, y1 - 1, w, y1 - 1);
    t.drawLine(SystemPen::Face, 0, y1, w, y1);
}

int32_t measure_with(DeviceContext& t, std::string_view text) {
    return t.textWidth(text);
}

// The encoding and line-end texts of a text file side; empty for other sides.
std::pair<std::string, std::string> header_codec_texts(PaintContext& c, int side) {
    BaseItem* base = c.model->item(side).baseItem();
    if (base == nullptr || base->imageInfo() || base->entryCounts())
        return {};
    const FileInfoRecord* info = base->encodingInfo();
    if (info == nullptr)
        return {};
    const auto encoding = static_cast<int32_t>(info->encoding);
    // Encoding value 0 is shown by the type name when there is one; every other case gets its text
    // from the number and the byte order mark flag.
    std::string encodingName =
        encoding == 0 && !info->typeName.empty() ? info->typeName : encodingText(encoding, info->hasByteOrderMark);
    return {std::move(encodingName), lineEndText(info->lineEndFlags)};
}

std::vector<StatusRun> header_name_runs(PaintContext& c, int side, int32_t maxWidth) {
    const bool edited = (c.editedSides & (side == 0 ? 1 : 2)) != 0;
    const std::string text = (edited ? std::string("* ") : std::string()) + c.model->item(side).displayName();
    StatusSegments one{StatusSegment{text, 0, true}};
    DeviceContext& t = c.target;
    // The edit marker and the path are fitted as one text and split afterwards, so the marker's
    // width counts towards the limit.
    const StatusSegments fitted = fitSegments(one, maxWidth, [&t](std::string_view s) { return measure_with(t, s); });
    std::string shown = fitted.empty() ? std::string() : fitted.front().text;
    std::vector<StatusRun> runs;
    if (edited && shown.rfind("* ", 0) == 0) {
        runs.push_back({"* ", run_kind::Plain});
        shown.erase(0, 2);
    }
    // The folder part gets its own colour: "* C:\a\b.txt" becomes "* ", "C:\a\" and "b.txt".
    // Without a slash, everything left is one plain run.
    const size_t slash = shown.find_last_of("\\/");
    if (slash != std::string::npos) {
        runs.push_back({shown.substr(0, slash + 1), run_kind::Label});
        shown.erase(0, slash + 1);
    }
    runs.push_back({shown, run_kind::Plain});
    return runs;
}

std::vector<StatusRun> header_info_runs(PaintContext& c, int side, int32_t maxWidth, bool encodingDiffers,
                                        bool lineEndsDiffer) {
    Item& item = c.model->item(side);
    BaseItem* base = item.baseItem();
    StatusSegments segments;
    auto add = [&segments](std::string text, int32_t priority, uint8_t kind) {
        // The segment copies the text first, because the next line moves it into the run.
        StatusSegment segment{text, priority, false};
        segment.runs.push_back({std::move(text), kind});
        segments.push_back(std::move(segment));
    };
    if (item.converted())
        add("converted: " + item.converterLabel(), 0, run_kind::Accent);
    if (base != nullptr) {
        if (const auto counts = base->entryCounts()) {
            add(formatGroupedNumber(counts->files) + (counts->files == 1 ? " file" : " files"), 0, run_kind::Plain);
            add(formatGroupedNumber(counts->folders) + (counts->folders == 1 ? " folder" : " folders"), 0,
                run_kind::Plain);
        } else if (const FileInfoRecord* info = base->encodingInfo()) {
            const std::optional<ImageInfo> image = base->imageInfo();
            if (image) {
                add(fmt::format("{} \u00D7 {} px", image->width, image->height), 0, run_kind::Plain);
                std::string format = image->format;
                if (image->bitsPerPixel > 0)
                    format += (format.empty() ? "" : " ") + std::to_string(image->bitsPerPixel) + "-bit";
                if (!format.empty())
                    add(format, 1, run_kind::Plain);
            }
            std::string size = formatGroupedNumber(info->fileSize) + " bytes";
            if (info->fileSize >= 1024)
                size = formatSize(info->fileSize) + " \u00B7 " + size;
            add(size, 0, run_kind::Plain);
            if (!image) {
                if (info->lineCount > 0)
                    add(formatGroupedNumber(static_cast<uint64_t>(info->lineCount)) +
                            (info->lineCount == 1 ? " line" : " lines"),
                        0, run_kind::Plain);
                const auto [encoding, lineEnds] = header_codec_texts(c, side);
                if (!encoding.empty())
                    add(encoding, 0, encodingDiffers ? run_kind::SidesDiffer : run_kind::Plain);
                if (!lineEnds.empty())
                    add(lineEnds, 1, lineEndsDiffer ? run_kind::SidesDiffer : run_kind::Plain);
            }
            if (!info->dateText.empty())
                add(info->dateText, 2, run_kind::Plain);
        }
    }
    DeviceContext& t = c.target;
    const StatusSegments fitted =
        fitSegments(segments, maxWidth, [&t](std::string_view s) { return measure_with(t, s); });
    std::vector<StatusRun> runs;
    for (const StatusSegment& segment : fitted) {
        if (!runs.empty())
            runs.push_back({"  \u00B7  ", run_kind::Secondary});
        if (segment.runs.empty())
            runs.push_back({segment.text, run_kind::Plain});
        else
            runs.insert(runs.end(), segment.runs.begin(), segment.runs.end());
    }
    return runs;
}

// Each run starts where the previous one ended, so the widths must be measured with the font that
// draws them. The clip ends at the box edge, so the dots added between segments after fitting
// cannot spill out of the box.
void draw_runs(PaintContext& c, const std::vector<StatusRun>& runs, int32_t x, int32_t y, const RECT& box) {
    DeviceContext& t = c.target;
    for (const StatusRun& run : runs) {
        if (x >= box.right)
            break;
        if (run.text.empty())
            continue;
        t.setTextColor(t.isPrinter() ? printedRunColour(run.kind).text : runColour(run.kind).text);
        draw_run(t, x, y, RECT{x, box.top, box.right, box.bottom}, run.text);
        x += t.textWidth(run.text);
    }
}

void paint_header_side(PaintContext& c, const RECT& box, int side, COLORREF fill, bool encodingDiffers,
                       bool lineEndsDiffer) {
    // Filled and edged before the check, so the box stays visible but empty while comparing or
    // without a model.
    c.target.fillRect(box, fill);
    c.target.drawSunkenEdge(box);
    if (c.comparing || c.model == nullptr)
        return;
    const int32_t maxWidth = box.right - box.left - 10;
    draw_runs(c, header_name_runs(c, side, maxWidth), box.left + box_text_inset, box.top + box_text_top, box);
    draw_runs(c, header_info_runs(c, side, maxWidth, encodingDiffers, lineEndsDiffer), box.left + box_text_inset,
              box.top + box_text_top + c.metrics.headerLineHeight, box);
}

}  // namespace

void paint_header(PaintContext& c) {
    const ViewMetrics& m = c.metrics;
    DeviceContext& t = c.target;
    if (t.paintRect().top >= m.headerBottom - 1)
        return;
    const int32_t w = c.clientWidth;
    const int32_t s = c.viewSide == 0 ? c.separatorX : 0;
    draw_header_frame(t, w, m.headerTop, m.headerBottom - 1, s);
    // Goes over the last face row of draw_header_frame, so it must come after it. With a column
    // bar, that bar draws its own top line.
    if (!m.hasColumnBar)
        t.drawLine(SystemPen::Shadow, 0, m.headerBottom - 1, w, m.headerBottom - 1);
    SelectedObject font(t.hdc(), header_font(c));
    t.setBackgroundColor(GetSysColor(COLOR_BTNFACE));
    SetTextAlign(t.hdc(), TA_LEFT);
    const COLORREF fill = bar_fill(c);
    const int32_t top = m.headerTop + 4;
    const int32_t bottom = m.headerBottom - 3;
    // Only two sides shown together are compared.
    bool encodingDiffers = false;
    bool lineEndsDiffer = false;
    if (c.viewSide == 0 && !c.comparing && c.model != nullptr) {
        const auto left = header_codec_texts(c, 0);
        const auto right = header_codec_texts(c, 1);
        // An empty text on either side means there is nothing to compare, so a text file beside a
        // folder is not marked as different.
        encodingDiffers = !left.first.empty() && !right.first.empty() && left.first != right.first;
        lineEndsDiffer = !left.second.empty() && !right.second.empty() && left.second != right.second;
    }
    // viewSide 0 shows both sides, 1 the left alone and 2 the right alone. With the separator at
    // 400 and a width of 803, the boxes run from 2 to 399 and from 401 to 800, which leaves column
    // 400 for the frame's middle line.
    if (c.viewSide == 0 || c.viewSide == 1)
        paint_header_side(c, RECT{2, top, c.viewSide == 0 ? s - 1 : w - 3, bottom}, 0, fill, encodingDiffers,
                          lineEndsDiffer);
    if (c.viewSide == 0 || c.viewSide == 2)
        paint_header_side(c, RECT{c.viewSide == 0 ? s + 1 : 2, top, w - 3, bottom}, 1, fill, encodingDiffers,
                          lineEndsDiffer);
}

void paint_column_bar(PaintContext& c) {
    const ViewMetrics& m = c.metrics;
    DeviceContext& t = c.target;
    const int32_t top = m.columnBarTop;
    const int32_t bottom = m.columnBarBottom;
    if (bottom - top <= 0 || t.paintRect().top > bottom)
        return;
    const int32_t w = c.clientWidth;
    t.drawLine(SystemPen::Shadow, 0, top, w, top);
    t.drawLine(SystemPen::WindowText, 0, top + 1, w, top + 1);
    t.drawLine(SystemPen::WindowText, 0, top + 2, 0, bottom);
    if (c.viewSide == 0)
        t.drawSeparator(c.separatorX, top + 1, bottom);
    SelectedObject font(t.hdc(), header_font(c));
    const int32_t bandTop = top + 2;
    const int32_t bandBottom = bottom - 1;
    // Room for one digit more than lineNumberDigits, plus 10 pixels: 4 digits of 7 pixels give 5 *
    // 7 + 10 = 45. Zero digits mean no number column.
    const int32_t numberWidth = m.lineNumberDigits != 0 ? (m.lineNumberDigits + 1) * m.digitWidth + 10 : 0;
    auto paintSide = [&](int side, int32_t left, int32_t right) {
        RECT band{left, bandTop, right, bandBottom};
        ColumnSet* columns = nullptr;
        if (!c.comparing && c.model != nullptr) {
            const bool sortsRight = (c.settings.dirFlags & dir_flags::SortByRight) != 0;
            // The sort key goes to one side only: the right with SortByRight set, otherwise the
            // left. The other side gets -1.
            const int32_t sortKey = (side == 1) == sortsRight ? c.settings.sortMode : -1;
            columns = c.model->item(side).headerColumns(sortKey);
        }
        if (columns == nullptr || columns->size() == 0) {
            t.drawButton(band, "", 0);
            return;
        }
        // Buttons from the first column shown, the number column first.
        int32_t position = c.firstColumn;
        bool first = true;
        int32_t x = left;
        auto drawOne = [&](const ColumnDef& column, int32_t skip, int32_t extra) {
            // skip is how many characters of the column are scrolled off. With width 10, skip 3,
            // characters of 7 pixels, no extra and x at 1, r is 7 * 7 + 1 - 1 = 49 and the next
            // button starts at 50.
            int32_t r = (column.width - skip) * m.charWidth + extra + x - 1;
            if (r >= right - 1)
                r = right;
            RECT button{x, bandTop, r, bandBottom};
            const bool alignRight = (column.flags & column_flags::RightAligned) != 0;
            // drawButton only moves the reference point for a right-aligned title; the alignment
            // itself has to be set here, and undone before the next left-aligned title.
            if (alignRight)
                SetTextAlign(t.hdc(), TA_RIGHT);
            t.drawButton(button, column.title, column.flags);
            if (alignRight)
                SetTextAlign(t.hdc(), TA_LEFT);
            // Taken from r, because drawButton shrinks the rectangle it is given.
            x = r + 1;
            return r + 1 < right;
        };
        if (numberWidth > 0) {
            static const ColumnDef numberColumn{};
            if (!drawOne(numberColumn, 0, numberWidth))
                return;
            first = false;
        }
        (void)first;
        // Each turn walks the columns from the start to find the one that holds position, leaving
        // in c0 the offset inside it. With widths 10 and 20 and position 13, c0 is 3 in the second
        // column, and adding 20 - 3 moves position to 30. c0 is below the width found, so position
        // grows every turn and the loop ends.
        while (true) {
            int32_t c0 = position;
            const ColumnDef* found = nullptr;
            for (const ColumnDef& column : columns->columns()) {
                // A column without content takes no place on screen and uses up no characters.
                if (column.maxContentWidth < 1)
                    continue;
                if (c0 < column.width) {
                    found = &column;
                    break;
                }
                if (column.width == filling_column_width)
                    break;
                c0 -= column.width;
            }
            if (found == nullptr)
                return;
            if (!drawOne(*found, c0, 0))
                return;
            position += found->width - c0;
        }
    };
    // drawSeparator covers separatorX - 2 to separatorX + 2. The right side starts just past it,
    // while the left side's limit is its first line.
    if (c.viewSide == 0 || c.viewSide == 1)
        paintSide(0, 1, c.viewSide == 0 ? c.separatorX - 2 : w - 1);
    if (c.viewSide == 0 || c.viewSide == 2)
        paintSide(1, c.viewSide == 0 ? c.separatorX + 3 : 1, w - 1);
}

void paint_status_bar(PaintContext& c, const StatusSegments& segments) {
    const ViewMetrics& m = c.metrics;
    DeviceContext& t = c.target;
    const int32_t y = m.statusTop;
    if (y >= t.paintRect().bottom)
        return;
    const int32_t w = c.clientWidth;
    const int32_t h = m.barHeight;
    const bool printer = t.isPrinter();
    SetTextAlign(t.hdc(), TA_LEFT);
    t.drawLine(SystemPen::Shadow, 0, y, w, y);
    t.drawLine(SystemPen::Highlight, 0, y + 1, w, y + 1);
    t.fillRect(RECT{0, y + 2, w, y + h}, bar_fill(c));
    SelectedObject font(t.hdc(), header_font(c));
    const StatusSegments fitted =
        fitSegments(segments, w - 4, [&t](std::string_view text) { return t.textWidth(text); });
    if (!printer) {
        // The first segment with a progress wins; a negative value means none. A width of 750 at
        // 33 percent fills 750 * 33 / 100 = 247 pixels.
        for (const StatusSegment& segment : fitted) {
            if (segment.progress < 0)
                continue;
            const int32_t p = std::min(segment.progress, 100);
            const int32_t filled = w * p / 100;
            if (filled > 0) {
                t.fillRect(RECT{0, y + 2, filled, y + h}, progress_fill);
                t.fillRect(RECT{std::max(filled - 2, 0), y + 2, filled, y + h}, progress_edge);
            }
            break;
        }
    }
    const RECT clip{0, y + 2, w, y + h};
    int32_t x = 2;
    bool first = true;
    for (const StatusSegment& segment : fitted) {
        if (x >= w)
            break;
        // The separator line stands 8 pixels after a segment's text, and the next text starts 10
        // pixels after the line.
        if (!first) {
            if (printer) {
                t.drawLine(SystemPen::Shadow, x, y + 2, x, y + h);
            } else {
                t.drawLine(SystemPen::Shadow, x, y + 3, x, y + h - 1);
                t.drawLine(SystemPen::Highlight, x + 1, y + 3, x + 1, y + h - 1);
            }
            x += segment_gap;
        }
        first = false;
        const std::vector<StatusRun> single{StatusRun{segment.text, run_kind::Plain}};
        for (const StatusRun& run : segment.runs.empty() ? single : segment.runs) {
            if (x >= w)
                break;
            if (run.text.empty())
                continue;
            const RunColour colour = printer ? printedRunColour(run.kind) : runColour(run.kind);
            const RECT runClip{x, clip.top, w, clip.bottom};
            const int32_t width = t.textWidth(run.text);
            if (colour.badge) {
                // Padding counts on both sides: a text of 40 pixels takes 40 + 2 * 6 = 52, even
                // when the colour has no fill.
                const int32_t badge = width + 2 * badge_padding;
                if (colour.fill) {
                    // Declared before the object that selects it, so the brush is destroyed last;
                    // GDI does not delete a brush that is still selected.
                    BrushHandle brush(CreateSolidBrush(*colour.fill));
                    SelectedObject fill(t.hdc(), brush.get());
                    // Without the null pen, RoundRect would outline the badge in the current pen.
                    SelectedObject outline(t.hdc(), GetStockObject(NULL_PEN));
                    // The badge is h - 5 pixels high, from y + 3 to y + h - 2, and its corners are
                    // kept from growing larger than that.
                    const int corner = std::min(badge_corner, h - 5);
                    RoundRect(t.hdc(), x, y + 3, std::min(w, x + badge), y + h - 2, corner, corner);
                }
                t.setTextColor(colour.text);
                draw_run(t, x + badge_padding, y + 4, runClip, run.text);
                x += badge;
            } else {
                t.setTextColor(colour.text);
                draw_run(t, x, y + 4, runClip, run.text);
                x += width;
            }
        }
        x += segment_after;
    }
}
