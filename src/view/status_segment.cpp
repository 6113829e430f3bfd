/*
 * Fits a line of status segments into a given width. fitSegments leaves out empty segments, then
 * shortens the elidable ones through elideMiddle, and last erases whole segments by drop priority,
 * measuring the joined text again between the steps. Lengths are counted in UTF-8 characters and
 * turned into byte offsets only for the cut, so a character is not split. appendCountRuns and
 * compareModeBadge build pieces for such a line.
 */
#include "view/status_segment.h"

#include <algorithm>

#include "util/grouped_number.h"
#include "util/str.h"

namespace {

constexpr std::string_view SegmentSeparator = "  \xC2\xB7  ";  // two blanks, middle dot, two blanks
constexpr std::string_view CountSeparator = "  ";
constexpr std::string_view Ellipsis = "\xE2\x80\xA6";
// No text is shortened below this many characters.
constexpr int32_t ShortestElided = 8;
// Each shortening step takes a quarter of the characters, at least this many.
constexpr int32_t SmallestElisionStep = 4;

// Byte offset of the character with the given index (the size when past the end).
size_t charOffset(std::string_view text, size_t index) {
    size_t seen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (str::starts_utf8_char(static_cast<unsigned char>(text[i]))) {
            // The count so far is the index of the character that starts at this byte;
            // continuation bytes are passed over without counting.
            if (seen == index)
                return i;
            ++seen;
        }
    }
    return text.size();
}

bool fits(const StatusSegments& segments, int32_t maxWidth, const MeasureText& measure) {
    // Measures the joined text, so the separators between the segments take up width as well.
    return measure(joinSegmentTexts(segments)) <= maxWidth;
}

StatusSegment badge(std::string text, uint8_t kind) {
    StatusSegment segment;
    // Copied here and moved into the run only afterwards, so the segment's text and its run hold
    // the same words.
    segment.text = text;
    segment.runs.push_back({std::move(text), kind});
    return segment;
}

}  // namespace

void appendCountRuns(std::vector<StatusRun>& runs, uint64_t count, std::string_view label, uint8_t kind) {
    if (!runs.empty())
        runs.push_back({std::string(CountSeparator), run_kind::Label});
    runs.push_back({formatGroupedNumber(count), kind});
    runs.push_back({" " + std::string(label), run_kind::Label});
}

std::string joinSegmentTexts(const StatusSegments& segments) {
    std::string joined;
    for (const StatusSegment& segment : segments) {
        if (segment.text.empty())
            continue;
        if (!joined.empty())
            joined += SegmentSeparator;
        joined += segment.text;
    }
    return joined;
}

std::string elideMiddle(std::string_view text, int32_t n) {
    const auto count = static_cast<int64_t>(str::utf8_char_count(text));
    const int32_t keep = std::max(n, ShortestElided);
    // A text of at most `keep` characters is short enough; eliding it would
    // repeat characters around the ellipsis instead of leaving any out.
    if (count <= keep)
        return std::string(text);
    // With n = 8 and twelve characters, head is 2 and tail is 6: "abcdefghijkl" becomes
    // "ab…ghijkl", nine characters with the ellipsis.
    const int32_t head = keep / 3;
    const int32_t tail = keep - head;
    std::string result(text.substr(0, charOffset(text, static_cast<size_t>(head))));
    result += Ellipsis;
    result += text.substr(charOffset(text, static_cast<size_t>(count - tail)));
    return result;
}

StatusSegments fitSegments(const StatusSegments& segments, int32_t maxWidth, const MeasureText& measure) {
    StatusSegments shown;
    for (const StatusSegment& segment : segments)
        if (!segment.text.empty())
            shown.push_back(segment);
    if (fits(shown, maxWidth, measure))
        return shown;

    bool fitted = false;
    for (StatusSegment& segment : shown) {
        if (!segment.elidable)
            continue;
        // A text of 40 characters is cut to 30, 23, 18, 14, 10 and then 8. The width is checked
        // before each cut, so the result of the last one is judged by the next elidable segment's
        // loop or by the dropping below.
        auto e = static_cast<int32_t>(str::utf8_char_count(segment.text));
        while (e > ShortestElided) {
            if (fits(shown, maxWidth, measure)) {
                fitted = true;
                break;
            }
            e -= std::max(SmallestElisionStep, e / 4);
            e = std::max(e, ShortestElided);
            segment.text = elideMiddle(segment.text, e);
        }
        if (fitted)
            break;
    }

    while (!fits(shown, maxWidth, measure)) {
        auto highest = shown.end();
        // The strict comparison keeps the first of several equal priorities, so of those the
        // leftmost is dropped first.
        for (auto it = shown.begin(); it != shown.end(); ++it)
            if (highest == shown.end() || it->dropPriority > highest->dropPriority)
                highest = it;
        // Ends the loop when the list is empty or holds only segments that must stay; otherwise
        // each pass erases one, so the loop cannot run forever.
        if (highest == shown.end() || highest->dropPriority <= 0)
            break;
        shown.erase(highest);
    }
    return shown;
}

void compareModeBadge(StatusSegments& segments, int32_t contentKind) {
    switch (contentKind) {
    case content_kind::Quick: segments.push_back(badge("Quick", run_kind::GreyBadge)); break;
    case content_kind::QuickPending:
        segments.push_back(badge("Quick " + std::string(Ellipsis), run_kind::GreyBadge));
        break;
    case content_kind::Hash: segments.push_back(badge("Hash", run_kind::BlueBadge)); break;
    case content_kind::Byte: segments.push_back(badge("Byte", run_kind::GreenBadge)); break;
    default: break;
    }
}
