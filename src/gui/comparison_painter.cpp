#include "gui/comparison_painter.h"

#include <algorithm>
#include <fmt/format.h>

#include "compare/item_selection.h"
#include "gui/device_context.h"
#include "gui/gdi_handles.h"
#include "gui/paint_context.h"
#include "gui/scoped_font.h"
#include "gui/view_layout.h"
#include "item/column_set.h"
#include "item/file_info_record.h"

namespace {

constexpr COLORREF white = RGB(255, 255, 255);
constexpr COLORREF black = RGB(0, 0, 0);
constexpr int32_t box_text_inset = 4;
constexpr int32_t box_text_top = 3;

COLORREF bar_fill(const PaintContext& c) {
    return c.target.isPrinter() ? white : GetSysColor(COLOR_BTNFACE);
}

COLORREF plain_text(const PaintContext& c) {
    return c.target.isPrinter() ? black : GetSysColor(COLOR_BTNTEXT);
}

HFONT header_font(const PaintContext& c) {
    return c.headerFont ? c.headerFont->get() : nullptr;
}

void draw_plain(PaintContext& c, int x, int y, const RECT& clip, std::string_view text) {
    if (text.empty() || x >= clip.right)
        return;
    c.target.setTextColor(plain_text(c));
    try {
        c.target.drawText(x, y, clip, text, false);
    } catch (const std::exception&) {
        // A text that cannot be drawn leaves its box empty.
    }
}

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

std::string name_line(PaintContext& c, int side) {
    const bool edited = (c.editedSides & (side == 0 ? 1 : 2)) != 0;
    return (edited ? std::string("* ") : std::string()) + c.model->item(side).displayName();
}

std::string info_line(PaintContext& c, int side) {
    BaseItem* base = c.model->item(side).baseItem();
    if (base == nullptr)
        return {};
    if (const auto counts = base->entryCounts())
        return fmt::format("{} {}  {}  {} {}", counts->files, counts->files == 1 ? "file" : "files",
                           "\xC2\xB7", counts->folders, counts->folders == 1 ? "folder" : "folders");
    const FileInfoRecord* info = base->encodingInfo();
    if (info == nullptr)
        return {};
    std::string text = fmt::format("{} bytes", info->fileSize);
    if (info->lineCount > 0)
        text += fmt::format("  \xC2\xB7  {} {}", info->lineCount, info->lineCount == 1 ? "line" : "lines");
    if (!info->dateText.empty())
        text += "  \xC2\xB7  " + info->dateText;
    return text;
}

void paint_header_side(PaintContext& c, const RECT& box, int side, COLORREF fill) {
    c.target.fillRect(box, fill);
    c.target.drawSunkenEdge(box);
    if (c.comparing || c.model == nullptr)
        return;
    const RECT clip{box.left, box.top, box.right, box.bottom};
    draw_plain(c, box.left + box_text_inset, box.top + box_text_top, clip, name_line(c, side));
    draw_plain(c, box.left + box_text_inset, box.top + box_text_top + c.metrics.headerLineHeight, clip,
               info_line(c, side));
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
    if (!m.hasColumnBar)
        t.drawLine(SystemPen::Shadow, 0, m.headerBottom - 1, w, m.headerBottom - 1);
    SelectedObject font(t.hdc(), header_font(c));
    t.setBackgroundColor(GetSysColor(COLOR_BTNFACE));
    SetTextAlign(t.hdc(), TA_LEFT);
    const COLORREF fill = bar_fill(c);
    const int32_t top = m.headerTop + 4;
    const int32_t bottom = m.headerBottom - 3;
    if (c.viewSide == 0 || c.viewSide == 1)
        paint_header_side(c, RECT{2, top, c.viewSide == 0 ? s - 1 : w - 3, bottom}, 0, fill);
    if (c.viewSide == 0 || c.viewSide == 2)
        paint_header_side(c, RECT{c.viewSide == 0 ? s + 1 : 2, top, w - 3, bottom}, 1, fill);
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
    const int32_t numberWidth = m.lineNumberDigits != 0 ? (m.lineNumberDigits + 1) * m.digitWidth + 10 : 0;
    auto paintSide = [&](int side, int32_t left, int32_t right) {
        RECT band{left, bandTop, right, bandBottom};
        ColumnSet* columns = nullptr;
        if (!c.comparing && c.model != nullptr) {
            const bool sortsRight = (c.settings.dirFlags & dir_flags::SortByRight) != 0;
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
            int32_t r = (column.width - skip) * m.charWidth + extra + x - 1;
            if (r >= right - 1)
                r = right;
            RECT button{x, bandTop, r, bandBottom};
            const bool alignRight = (column.flags & column_flags::RightAligned) != 0;
            if (alignRight)
                SetTextAlign(t.hdc(), TA_RIGHT);
            t.drawButton(button, column.title, column.flags);
            if (alignRight)
                SetTextAlign(t.hdc(), TA_LEFT);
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
        while (true) {
            int32_t c0 = position;
            const ColumnDef* found = nullptr;
            for (const ColumnDef& column : columns->columns()) {
                if (column.maxContentWidth < 1)
                    continue;
                if (c0 < column.width) {
                    found = &column;
                    break;
                }
                if (column.width == 9999)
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
    if (c.viewSide == 0 || c.viewSide == 1)
        paintSide(0, 1, c.viewSide == 0 ? c.separatorX - 2 : w - 1);
    if (c.viewSide == 0 || c.viewSide == 2)
        paintSide(1, c.viewSide == 0 ? c.separatorX + 3 : 1, w - 1);
}

void paint_status_bar(PaintContext& c, std::string_view status) {
    const ViewMetrics& m = c.metrics;
    DeviceContext& t = c.target;
    const int32_t y = m.statusTop;
    if (y >= t.paintRect().bottom)
        return;
    const int32_t w = c.clientWidth;
    const int32_t h = m.barHeight;
    SetTextAlign(t.hdc(), TA_LEFT);
    t.drawLine(SystemPen::Shadow, 0, y, w, y);
    t.drawLine(SystemPen::Highlight, 0, y + 1, w, y + 1);
    t.fillRect(RECT{0, y + 2, w, y + h}, bar_fill(c));
    SelectedObject font(t.hdc(), header_font(c));
    draw_plain(c, 2, y + 4, RECT{2, y + 2, w, y + h}, status);
}
