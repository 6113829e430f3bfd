/*
 * Turns the marked rows of a two-sided comparison, or all rows when none is marked, into text:
 * bare lines for one side, or a table with a title, dashes and a separator that tells differing
 * rows. The table has two paths: collect() gathers records that format() lays out with widths from
 * its caller, while render() reads the selection and measures the widths itself. Only render()
 * falls back to the settings for tab size and row hiding, and it stores the result in the object,
 * so a later collect() uses it too.
 */
#include "view/side_by_side_text.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "compare/item_selection.h"
#include "item/numbered_line.h"
#include "util/str.h"

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr char kSame = '|';
constexpr char kDiffers = '+';
constexpr char kEditedMarker = '+';
constexpr char kPlainMarker = ' ';

// Pads by characters, not bytes, so that columns line up under UTF-8 text; a text wider than the
// column is kept whole.
void appendPadded(std::string& out, const std::string& text, size_t width) {
    out += text;
    const size_t shown = utf8_character_count(text);
    if (shown < width)
        out.append(width - shown, ' ');
}

// The text goes to the clipboard, whose text ends at a NUL: a NUL a line
// holds is copied as the view shows it.
void showNuls(std::string& text) {
    std::replace(text.begin(), text.end(), '\0', str::shown_nul);
}

}  // namespace

// Counts the bytes that do not begin with the bits 10, which mark UTF-8 continuation bytes: the
// two bytes C3 A9 count as 1. The result is code points, not cells on screen.
size_t utf8_character_count(std::string_view text) {
    size_t count = 0;
    for (const char c : text)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

SideBySideText::SideBySideText(ItemSelection& selection, int16_t lineNumberDigits, int16_t tabSize, bool skipHiddenRows,
                               const CompareSettings& settings)
    : selection_(selection),
      digits_(lineNumberDigits),
      tabSize_(tabSize),
      skipHiddenRows_(skipHiddenRows),
      settings_(settings) {}

// One-sided modes get the bare line, the others the line with its number and edit marker. A side
// without a line at this row gives an empty string, with no number either.
std::string SideBySideText::sideText(int32_t row, int32_t side, int32_t mode) {
    if ((mode == kLeftOnly && side != 0) || (mode == kRightOnly && side == 0))
        return {};
    std::optional<std::string> text = selection_.lineText(row, side);
    if (!text)
        return {};
    showNuls(*text);
    if (mode == kLeftOnly || mode == kRightOnly)
        return std::move(*text);
    const DiffRow* entry = selection_.row(row);
    const int32_t index = entry == nullptr ? -1 : (side == 0 ? entry->left : entry->right);
    const uint32_t edited = side == 0 ? RowFlags::LeftEdited : RowFlags::RightEdited;
    const char marker = entry != nullptr && (entry->loadFlags() & edited) != 0 ? kEditedMarker : kPlainMarker;
    return formatNumberedLine(index, digits_, tabSize_, *text, marker);
}

SideBySideLines SideBySideText::collect() {
    SideBySideLines result;
    result.mode = selection_.markedSides();
    result.firstRow = selection_.firstMarkedRow();
    if (result.firstRow < 0) {
        result.mode = kEveryRow;
        result.firstRow = 0;
    }
    const int32_t mode = result.mode;
    if (mode == kEveryRow || mode == kTwoColumns) {
        // The title takes the row number before the first one, so that a first row shown right
        // below it counts as adjacent in format().
        result.lines.push_back(SideBySideLine{result.firstRow - 1, true, false, true, true,
                                              selection_.item(0).displayName(), selection_.item(1).displayName()});
    }
    const int32_t low = std::min(selection_.markStart(), selection_.markEnd());
    const int32_t high = std::max(selection_.markStart(), selection_.markEnd());
    // With every row wanted, only a null row ends the loop; otherwise leaving the marked range
    // ends it too. The marks may come in either order, hence the min and max above.
    for (int32_t i = result.firstRow;; ++i) {
        if (mode != kEveryRow && (i < low || i > high))
            break;
        const DiffRow* row = selection_.row(i);
        if (row == nullptr)
            break;
        const uint32_t flags = row->loadFlags();
        // A NearDifference row escapes the hiding, but only Different makes the record below count
        // as differing.
        if (skipHiddenRows_ && (flags & (RowFlags::Different | RowFlags::NearDifference)) == 0)
            continue;
        result.lines.push_back(SideBySideLine{i, false, (flags & RowFlags::Different) != 0, mode != kRightOnly,
                                              mode != kLeftOnly, sideText(i, 0, mode), sideText(i, 1, mode)});
    }
    return result;
}

namespace {

// The cell of one side as sideText gives it, in `cell` (emptied first): one
// buffer serves every row, so no row makes a string of its own.
void makeCell(std::string& cell, ItemSelection& selection, int32_t row, int32_t side, int16_t digits, int16_t tabSize) {
    cell.clear();
    std::optional<std::string> text = selection.lineText(row, side);
    if (!text)
        return;
    const DiffRow* entry = selection.row(row);
    const int32_t index = entry == nullptr ? -1 : (side == 0 ? entry->left : entry->right);
    const uint32_t edited = side == 0 ? RowFlags::LeftEdited : RowFlags::RightEdited;
    const char marker = entry != nullptr && (entry->loadFlags() & edited) != 0 ? kEditedMarker : kPlainMarker;
    appendNumberedLine(cell, index, digits, tabSize, *text, marker);
    showNuls(cell);
}

void appendDashes(std::string& out, size_t leftWidth, size_t rightWidth) {
    out.append(leftWidth, '-');
    out += '+';
    // One dash more on the right, for the space appendRow puts before the right cell: widths 3 and
    // 2 give "---+---".
    out.append(rightWidth + 1, '-');
    out.append(kLineEnd);
}

void appendRow(std::string& out, std::string_view left, size_t leftShown, size_t leftWidth, char separator,
               std::string_view right) {
    out.append(left);
    if (leftShown < leftWidth)
        out.append(leftWidth - leftShown, ' ');
    out += separator;
    // An empty right cell gets no space either, so the line ends right after the separator; the
    // byte sums in render() count on this.
    if (!right.empty()) {
        out += ' ';
        out.append(right);
    }
    out.append(kLineEnd);
}

}  // namespace

std::string SideBySideText::render() {
    // Both fallbacks come before any row is read. The settings can turn hiding on, but a
    // skipHiddenRows_ that is already true stays true.
    if (tabSize_ <= 0)
        tabSize_ = settings_.tabSize;
    if (!skipHiddenRows_)
        skipHiddenRows_ = (settings_.flags & compare_flags::ShowMatching) == 0;
    int32_t mode = selection_.markedSides();
    int32_t firstRow = selection_.firstMarkedRow();
    if (firstRow < 0) {
        mode = kEveryRow;
        firstRow = 0;
    }
    const int32_t high = std::max(selection_.markStart(), selection_.markEnd());
    const int32_t rowCount = selection_.table().rowCount();
    // Inclusive. An empty table gives -1 for every row, so only the title and its dashes are
    // written. A mark past the end is cut to the last row, which keeps the lookups in shown()
    // within the table.
    const int32_t lastRow = mode == kEveryRow ? rowCount - 1 : std::min(high, rowCount - 1);
    const auto shown = [&](int32_t row) {
        const uint32_t flags = selection_.row(row)->loadFlags();
        return !skipHiddenRows_ || (flags & (RowFlags::Different | RowFlags::NearDifference)) != 0;
    };

    std::string out;
    if (mode == kLeftOnly || mode == kRightOnly) {
        // Bare lines as the file holds them: the other side's rows give empty lines.
        const int32_t side = mode == kLeftOnly ? 0 : 1;
        for (int32_t row = firstRow; row <= lastRow; ++row) {
            if (!shown(row))
                continue;
            if (std::optional<std::string> text = selection_.lineText(row, side)) {
                showNuls(*text);
                out += *text;
            }
            // Outside the if, so that the output keeps one line for each shown row.
            out += kLineEnd;
        }
        return out;
    }

    // Two walks over the rows: the first measures the columns and the whole
    // text, the second writes it into one buffer of that size. Fresh memory
    // is dear for a text of a million rows; reading the lines twice is not.
    std::string left;
    std::string right;
    size_t leftWidth = 0;
    size_t rightWidth = 0;
    size_t shownRows = 0;
    size_t gaps = 0;
    size_t leftChars = 0;
    size_t cellBytes = 0;
    int32_t previous = firstRow - 1;
    for (int32_t row = firstRow; row <= lastRow; ++row) {
        if (!shown(row))
            continue;
        makeCell(left, selection_, row, 0, digits_, tabSize_);
        makeCell(right, selection_, row, 1, digits_, tabSize_);
        const size_t leftShown = utf8_character_count(left);
        leftWidth = std::max(leftWidth, leftShown);
        rightWidth = std::max(rightWidth, utf8_character_count(right));
        leftChars += leftShown;
        cellBytes += left.size() + (right.empty() ? 0 : right.size() + 1);
        // A gap is a jump between shown rows: 3, 4, 9 have one. Rows hidden before the first shown
        // one do not count, as the dashes under the title already stand there.
        gaps += shownRows > 0 && row != previous + 1 ? 1 : 0;
        ++shownRows;
        previous = row;
    }
    const std::string leftName = selection_.item(0).displayName();
    const std::string rightName = selection_.item(1).displayName();
    const size_t titleChars = utf8_character_count(leftName);
    const size_t dashBytes = leftWidth + 1 + rightWidth + 1 + kLineEnd.size();
    const size_t rowEnd = 1 + kLineEnd.size();
    // Each cell is padded to the left column's width: the widest needs none.
    const size_t titleBytes = leftName.size() + (titleChars < leftWidth ? leftWidth - titleChars : 0) + rowEnd +
                              (rightName.empty() ? 0 : rightName.size() + 1);
    // The padding of all rows together is shownRows * leftWidth - leftChars: rows of 2 and 4
    // characters at width 4 need 2 * 4 - 6 = 2 spaces. No row is wider than leftWidth, so the
    // subtraction cannot wrap. Two dashed lines frame the title and each gap adds one.
    out.reserve(dashBytes * (2 + gaps) + titleBytes + cellBytes + shownRows * (leftWidth + rowEnd) - leftChars);

    appendDashes(out, leftWidth, rightWidth);
    appendRow(out, leftName, titleChars, leftWidth, kSame, rightName);
    appendDashes(out, leftWidth, rightWidth);
    bool afterTitle = true;
    previous = firstRow - 1;
    for (int32_t row = firstRow; row <= lastRow; ++row) {
        if (!shown(row))
            continue;
        // Has to draw dashes in just the cases counted as gaps above, or the reserved size no
        // longer fits the text.
        if (row != previous + 1 && !afterTitle)
            appendDashes(out, leftWidth, rightWidth);
        makeCell(left, selection_, row, 0, digits_, tabSize_);
        makeCell(right, selection_, row, 1, digits_, tabSize_);
        const bool differs = (selection_.row(row)->loadFlags() & RowFlags::Different) != 0;
        appendRow(out, left, utf8_character_count(left), leftWidth, differs ? kDiffers : kSame, right);
        afterTitle = false;
        previous = row;
    }
    return out;
}

std::string SideBySideText::format(const SideBySideLines& lines, size_t leftWidth, size_t rightWidth) {
    std::string out;
    if (lines.mode == kLeftOnly || lines.mode == kRightOnly) {
        for (const SideBySideLine& line : lines.lines) {
            out += lines.mode == kLeftOnly ? line.left : line.right;
            out += kLineEnd;
        }
        return out;
    }
    std::string dashes(leftWidth, '-');
    dashes += '+';
    dashes.append(rightWidth + 1, '-');
    dashes += kLineEnd;
    // Nothing precedes the first record: with -2, a title or a row from 0 on gets dashes above it.
    int32_t previous = -2;
    bool afterTitle = false;
    for (const SideBySideLine& line : lines.lines) {
        // The title writes the dashes below itself, so a first row that lies further down adds no
        // second line of them.
        if ((line.title || line.row != previous + 1) && !afterTitle)
            out += dashes;
        appendPadded(out, line.hasLeft ? line.left : std::string(), leftWidth);
        out += line.title || !line.differs ? kSame : kDiffers;
        if (line.hasRight && !line.right.empty()) {
            out += ' ';
            out += line.right;
        }
        out += kLineEnd;
        if (line.title)
            out += dashes;
        afterTitle = line.title;
        previous = line.row;
    }
    return out;
}

// Both ends are included, and a first above last gives an empty text. Unlike in render(), a row
// without a line on this side is left out altogether, and NULs stay as they are.
std::string source_side_lines(ItemSelection& selection, int32_t side, int32_t first, int32_t last) {
    std::string text;
    for (int32_t row = first; row <= last; ++row) {
        if (std::optional<std::string> line = selection.lineText(row, side)) {
            text += *line;
            text += kLineEnd;
        }
    }
    return text;
}
