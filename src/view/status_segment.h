#pragma once
// The pieces of a status bar or header line: segments of coloured runs that
// know whether they may be shortened in the middle or dropped to make room,
// and the fitting of a list of them into a width.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The colour of a run; runColour gives the colours.
namespace run_kind {
inline constexpr uint8_t Plain = 0;
inline constexpr uint8_t Label = 1;      // labels, small separators, a path's folder part
inline constexpr uint8_t Secondary = 2;  // segment separators, hash-cache text
inline constexpr uint8_t Identical = 3;
inline constexpr uint8_t Different = 4;
inline constexpr uint8_t LeftOnly = 5;
inline constexpr uint8_t RightOnly = 6;
inline constexpr uint8_t Unverified = 7;
inline constexpr uint8_t AddedBlocks = 8;
inline constexpr uint8_t ChangedBlocks = 9;
inline constexpr uint8_t RemovedBlocks = 10;
inline constexpr uint8_t Accent = 11;       // percentages, the "converted: " note
inline constexpr uint8_t SidesDiffer = 12;  // a header value unlike the other side's
inline constexpr uint8_t GreyBadge = 13;
inline constexpr uint8_t BlueBadge = 14;
inline constexpr uint8_t GreenBadge = 15;
}  // namespace run_kind

struct StatusRun {
    std::string text;
    uint8_t kind = run_kind::Plain;
};

struct StatusSegment {
    // The whole segment as one text: what is measured, and what is drawn
    // when there are no runs.
    std::string text;
    // The highest is dropped first when the segments do not fit; 0 or less stays.
    int32_t dropPriority = 0;
    // May be shortened in the middle.
    bool elidable = false;
    std::vector<StatusRun> runs;
    // A percentage drawn as a bar behind the segment, -1 for none.
    int32_t progress = -1;
};

using StatusSegments = std::vector<StatusSegment>;

// How the content of the caret row of a folder view was or will be decided.
namespace content_kind {
inline constexpr int32_t Quick = 1;         // by size and time
inline constexpr int32_t QuickPending = 2;  // so far; contents not yet compared
inline constexpr int32_t Hash = 3;
inline constexpr int32_t Byte = 4;
}  // namespace content_kind

// Two blanks (when runs already holds something), the grouped count in
// `kind`, then a blank and the label as a label run.
void appendCountRuns(std::vector<StatusRun>& runs, uint64_t count, std::string_view label, uint8_t kind);

// The non-empty texts joined by "  ·  ".
std::string joinSegmentTexts(const StatusSegments& segments);

// At most max(n, 8) characters kept, a third of them from the front, the rest
// from the end, with "…" between; a text that short already comes back as it is.
std::string elideMiddle(std::string_view text, int32_t n);

// Width in pixels of a text in the font the segments are drawn with.
using MeasureText = std::function<int32_t(std::string_view)>;

// The segments shown in maxWidth: empty ones left out, elidable ones shortened
// step by step (never below 8 characters), then the highest drop priorities
// removed. The result may still be too wide; the drawing clips it.
StatusSegments fitSegments(const StatusSegments& segments, int32_t maxWidth, const MeasureText& measure);

// Appends the badge of a content kind; other kinds add nothing.
void compareModeBadge(StatusSegments& segments, int32_t contentKind);
