/*
 * Turns the three records of a comparison view into lists of segments that fitSegments can fit
 * into a width. Each public function adds its segments in display order, and the helpers build the
 * text and, where colours are wanted, the runs beside it. Of these segments, only the cache text
 * of a folder summary may be dropped and only the list of folders not entered may be shortened;
 * the others keep the defaults and stay whole.
 */
#include "view/status_texts.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "util/grouped_number.h"
#include "view/info_text.h"

namespace {

constexpr std::string_view PartSeparator = " \xC2\xB7 ";  // blank, middle dot, blank
constexpr std::string_view LineArrow = " \xE2\x86\x94 ";  // blank, left right arrow, blank
// The cache text goes first when a folder summary does not fit; while
// hashing runs it stays.
constexpr int32_t CacheTextDropPriority = 1;

// Without the limit at zero, a count of -1 would become 18446744073709551615 in the cast.
uint64_t nonNegative(int64_t value) {
    return static_cast<uint64_t>(std::max<int64_t>(value, 0));
}

struct CountPart {
    int64_t count;
    std::string_view label;
    uint8_t kind;
};

// "n label · m label ..." with its coloured runs.
StatusSegment countsSegment(const std::vector<CountPart>& parts) {
    StatusSegment segment;
    // Text and runs are filled from the same part in step, but their separators differ: the text
    // gets a middle dot between counts, the runs get the two blanks that appendCountRuns adds.
    for (const CountPart& part : parts) {
        if (!segment.text.empty())
            segment.text += PartSeparator;
        segment.text += formatGroupedNumber(nonNegative(part.count));
        segment.text += ' ';
        segment.text += part.label;
        appendCountRuns(segment.runs, nonNegative(part.count), part.label, part.kind);
    }
    return segment;
}

StatusSegment plainSegment(std::string text) {
    StatusSegment segment;
    segment.text = std::move(text);
    return segment;
}

StatusSegment cacheSegment(uint64_t hits, uint64_t lookups, int32_t dropPriority) {
    StatusSegment segment;
    segment.text = fmt::format("{} of {} from hash cache", formatGroupedNumber(hits), formatGroupedNumber(lookups));
    segment.runs.push_back({segment.text, run_kind::Secondary});
    // With 1 fitSegments may drop the segment when room is short; with 0 it stays.
    segment.dropPriority = dropPriority;
    return segment;
}

// Names the folders not entered; shortened in the middle rather than
// dropped, so it is one plain run (an elided text keeps no runs).
StatusSegment notEnteredSegment(const std::vector<std::string>& folders, int32_t atLevelLimit, int32_t linksNotFollowed,
                                int32_t membersBelowLeftOut) {
    // The three counts cover the named folders whose reason is known. When they add up to less
    // than the list, the rest were hidden or system: five folders with two at the limit and one
    // link give 3 < 5, so that reason is added. Each count is cast before adding, so the sum has
    // the type of size().
    const bool hiddenOrSystem = static_cast<size_t>(atLevelLimit) + static_cast<size_t>(linksNotFollowed) +
                                    static_cast<size_t>(membersBelowLeftOut) <
                                folders.size();
    // The views point at string literals, so they stay valid however the vector grows or is
    // reassigned.
    std::vector<std::string_view> reasons;
    if (hiddenOrSystem)
        reasons.push_back("hidden, system");
    if (atLevelLimit != 0)
        reasons.push_back("at the folder level limit");
    if (linksNotFollowed != 0)
        reasons.push_back("links not followed");
    if (membersBelowLeftOut != 0)
        reasons.push_back("files with members below them");
    // Alone, hidden and system read as one.
    if (reasons.empty() || (reasons.size() == 1 && hiddenOrSystem))
        reasons.assign(1, "hidden or system");
    StatusSegment segment;
    // Commas join the reasons, with "or" before the last: "hidden, system, at the folder level
    // limit or links not followed".
    for (size_t i = 0; i < reasons.size(); ++i) {
        if (i != 0)
            segment.text += i + 1 == reasons.size() ? " or " : ", ";
        segment.text += reasons[i];
    }
    segment.text += ", not entered: ";
    for (size_t i = 0; i < folders.size(); ++i) {
        if (i != 0)
            segment.text += ", ";
        segment.text += folders[i];
    }
    segment.elidable = true;
    return segment;
}

}  // namespace

StatusSegments folderSummarySegments(const FolderSummary& summary) {
    StatusSegments segments;
    if (summary.valid) {
        // These four are listed even when they are zero, so their places in the line stay the
        // same; the two below appear only above zero.
        std::vector<CountPart> counts = {
            {summary.identical, "identical", run_kind::Identical},
            {summary.different, "different", run_kind::Different},
            {summary.leftOnly, "left only", run_kind::LeftOnly},
            {summary.rightOnly, "right only", run_kind::RightOnly},
        };
        if (summary.unverified > 0)
            counts.push_back({summary.unverified, "unverified", run_kind::Unverified});
        if (summary.notEntered > 0)
            counts.push_back({summary.notEntered, "not entered", run_kind::Unverified});
        segments.push_back(countsSegment(counts));
        // Tested apart from the count: when no folder is named, the number alone is shown.
        if (!summary.notEnteredFolders.empty())
            segments.push_back(notEnteredSegment(summary.notEnteredFolders, summary.namedAtLevelLimit,
                                                 summary.namedLinksNotFollowed, summary.namedMembersBelowLeftOut));
    }
    // Outside the test for valid, so the badge and the cache text can appear before there are any
    // counts.
    compareModeBadge(segments, summary.contentKind);
    if (summary.cacheLookups != 0)
        segments.push_back(cacheSegment(summary.cacheHits, summary.cacheLookups, CacheTextDropPriority));
    return segments;
}

StatusSegments fileSummarySegments(const FileSummary& summary) {
    StatusSegments segments;
    // A blockCount below zero matches neither this branch nor the next, so nothing is said about
    // blocks then.
    if (summary.valid && summary.blockCount > 0) {
        if (summary.changed > 0 || summary.added > 0 || summary.removed > 0) {
            std::vector<CountPart> blocks;
            // Kinds without blocks are left out. The test above makes sure at least one is left,
            // so no empty segment is added.
            for (const CountPart& part : {CountPart{summary.changed, "changed", run_kind::ChangedBlocks},
                                          CountPart{summary.added, "added", run_kind::AddedBlocks},
                                          CountPart{summary.removed, "removed", run_kind::RemovedBlocks}})
                if (part.count > 0)
                    blocks.push_back(part);
            segments.push_back(countsSegment(blocks));
        }
        // At block 3 of 12 the text reads "block 3/12"; with the caret row in no block it reads
        // "block -/12".
        const std::string current =
            summary.currentBlock <= 0 ? std::string("-") : formatGroupedNumber(nonNegative(summary.currentBlock));
        segments.push_back(
            plainSegment("block " + current + "/" + formatGroupedNumber(nonNegative(summary.blockCount))));
    } else if (summary.valid && summary.blockCount == 0) {
        segments.push_back(plainSegment("no differences"));
    }
    // Does not depend on valid, so the caret's lines are shown even while the block counts are
    // missing.
    if (summary.hasCaret) {
        segments.push_back(plainSegment("Ln " + countPair(summary.leftLine, summary.leftLineCount) +
                                        std::string(LineArrow) + countPair(summary.rightLine, summary.rightLineCount)));
    }
    return segments;
}

StatusSegments hashingProgressSegments(const HashingProgress& progress) {
    StatusSegments segments;
    // A total of zero still counts as information and gives "hashing 0 of 0 pairs"; only a
    // negative one falls back to the note, and an empty note adds no segment.
    if (progress.pairsTotal < 0) {
        if (!progress.note.empty())
            segments.push_back(plainSegment(progress.note));
    } else {
        const std::string done = formatGroupedNumber(nonNegative(progress.pairsDone));
        const std::string total = formatGroupedNumber(nonNegative(progress.pairsTotal));
        StatusSegment segment;
        segment.text = fmt::format("hashing {} of {} pairs", done, total);
        segment.runs.push_back({"hashing ", run_kind::Label});
        segment.runs.push_back({done, run_kind::Plain});
        segment.runs.push_back({" of " + total + " pairs", run_kind::Secondary});
        // The percentage is taken as given, not worked out from the pairs. It goes into the text,
        // the runs and the bar together, so 3 of 10 pairs at 30 percent reads "hashing 3 of 10
        // pairs · 30%".
        if (progress.percent >= 0) {
            segment.text += fmt::format("{}{}%", PartSeparator, progress.percent);
            segment.runs.push_back({"  ", run_kind::Label});
            segment.runs.push_back({fmt::format("{}%", progress.percent), run_kind::Accent});
            segment.progress = progress.percent;
        }
        segments.push_back(std::move(segment));
    }
    compareModeBadge(segments, progress.contentKind);
    if (progress.cacheLookups != 0)
        segments.push_back(cacheSegment(progress.cacheHits, progress.cacheLookups, 0));
    return segments;
}
