#include "view/side_by_side_text.h"

#include <algorithm>
#include <optional>

#include "compare/item_selection.h"
#include "item/numbered_line.h"

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr char kSame = '|';
constexpr char kDiffers = '+';
constexpr char kEditedMarker = '+';
constexpr char kPlainMarker = ' ';

void appendPadded(std::string& out, const std::string& text, size_t width) {
    out += text;
    const size_t shown = utf8_character_count(text);
    if (shown < width)
        out.append(width - shown, ' ');
}

}  // namespace

size_t utf8_character_count(std::string_view text) {
    size_t count = 0;
    for (const char c : text)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

SideBySideText::SideBySideText(ItemSelection& selection, int16_t lineNumberDigits, int16_t tabSize,
                               bool skipHiddenRows, const CompareSettings& settings)
    : selection_(selection),
      digits_(lineNumberDigits),
      tabSize_(tabSize),
      skipHiddenRows_(skipHiddenRows),
      settings_(settings) {}

std::string SideBySideText::sideText(int32_t row, int32_t side, int32_t mode) {
    if ((mode == kLeftOnly && side != 0) || (mode == kRightOnly && side == 0))
        return {};
    std::optional<std::string> text = selection_.lineText(row, side);
    if (!text)
        return {};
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
        result.lines.push_back(SideBySideLine{result.firstRow - 1, true, false, true, true,
                                              selection_.item(0).displayName(), selection_.item(1).displayName()});
    }
    const int32_t low = std::min(selection_.markStart(), selection_.markEnd());
    const int32_t high = std::max(selection_.markStart(), selection_.markEnd());
    for (int32_t i = result.firstRow;; ++i) {
        if (mode != kEveryRow && (i < low || i > high))
            break;
        const DiffRow* row = selection_.row(i);
        if (row == nullptr)
            break;
        const uint32_t flags = row->loadFlags();
        if (skipHiddenRows_ && (flags & (RowFlags::Different | RowFlags::NearDifference)) == 0)
            continue;
        result.lines.push_back(SideBySideLine{i, false, (flags & RowFlags::Different) != 0, mode != kRightOnly,
                                              mode != kLeftOnly, sideText(i, 0, mode), sideText(i, 1, mode)});
    }
    return result;
}

std::string SideBySideText::render() {
    if (tabSize_ <= 0)
        tabSize_ = settings_.tabSize;
    if (!skipHiddenRows_)
        skipHiddenRows_ = (settings_.flags & compare_flags::ShowMatching) == 0;
    const SideBySideLines lines = collect();
    if (lines.lines.empty())
        return {};
    size_t leftWidth = 0;
    size_t rightWidth = 0;
    for (const SideBySideLine& line : lines.lines) {
        if (line.title)
            continue;
        if (line.hasLeft)
            leftWidth = std::max(leftWidth, utf8_character_count(line.left));
        if (line.hasRight)
            rightWidth = std::max(rightWidth, utf8_character_count(line.right));
    }
    return format(lines, leftWidth, rightWidth);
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
    int32_t previous = -2;
    bool afterTitle = false;
    for (const SideBySideLine& line : lines.lines) {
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
