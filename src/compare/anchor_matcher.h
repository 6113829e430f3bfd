#pragma once
// Decides which lines of two line tables correspond, by their hashes alone,
// and records each match through a MatchWriter.
//
// Lines that occur exactly once on each side are anchors. A walk goes through
// both sides in step, matching equal lines and jumping to the nearest anchor
// where they differ; the stretches left between matched runs (gaps) are
// treated the same way, from an explicit stack. A range without anchors is
// matched by a minimal edit script within a work budget, and past that
// budget by a greedy scan. Items that can hash their lines at coarser levels
// (string items) are asked to, level by level, until anchors appear.
#include <cstdint>
#include <vector>

#include "compare/line_hash_index.h"
#include "compare/minimal_edit_matcher.h"
#include "item/line_cursor.h"

class DiffItem;
class MatchWriter;
class StatusIO;

// Anchor finding sorts every range it looks at, so nested gaps that each gain
// a line would cost quadratic time: past this many sorted elements (per line
// of both tables, plus a base) the remaining gaps go straight to the fallback.
struct AnchorMatchLimits {
    int64_t sortedPerLine = 8;
    int64_t sortedBase = 4096;
};

class AnchorMatcher {
public:
    AnchorMatcher(DiffItem& left, DiffItem& right, StatusIO& status, MatchWriter& writer,
                  AnchorMatchLimits limits = {});

    // Matches the two whole tables. `levelLimit` 0 lets string items hash at
    // every level; otherwise anchors are sought below it and the last
    // fallback uses it. False only when the status asked to abort; the links
    // recorded so far stay.
    bool run(uint16_t levelLimit);

private:
    struct HashPosition {
        uint64_t hash;
        int32_t position;
    };
    struct Anchor {
        int32_t left;
        int32_t right;
    };
    // Lines still to be matched, end exclusive; leftBegin -1: none.
    struct Gap {
        int32_t leftBegin = -1;
        int32_t leftEnd = -1;
        int32_t rightBegin = -1;
        int32_t rightEnd = -1;
    };

    // Matches the equal lines at the start and at the end of the range and
    // narrows it to what lies between; false only on abort.
    bool matchCommonEnds();
    // Gives back the memory the anchor search took over a large range.
    void releaseAnchorScratch();
    int32_t findAnchorsAtLevels(uint16_t levelLimit);
    void intersect();
    bool walk();
    bool seekNextAnchor();
    bool nearestAnchor();
    void extendBackward();
    bool nextGap();
    bool matchGap(const Gap& range, uint16_t levelLimit);
    void setRange(const Gap& range);
    bool fallback(uint16_t level);
    bool matchByEditScript();
    bool greedyScan(const MatchRect& rect);
    bool record(int32_t left, int32_t right);

    static bool equal(const LineCursor& left, const LineCursor& right);
    bool blank(const LineCursor& cursor) const;
    static void stepBack(LineCursor& cursor);

    DiffItem& leftItem;
    DiffItem& rightItem;
    LineCursor leftCursor;
    LineCursor rightCursor;
    int32_t leftBegin = 0;
    int32_t rightBegin = 0;
    int32_t leftEnd = 0;
    int32_t rightEnd = 0;
    LineCursor savedLeft;
    LineCursor savedRight;
    Gap gap;
    StatusIO& status;
    MatchWriter& writer;
    std::vector<HashPosition> leftHashes;
    std::vector<HashPosition> rightHashes;
    std::vector<Anchor> anchors;
    std::vector<uint64_t> leftOnly;
    std::vector<Gap> gapStack;
    size_t anchorScan = 0;

    int64_t sortedElements = 0;
    int64_t sortBudget = 0;

    // The fallback's working memory, kept across gaps.
    LineHashIndex rightIndex;
    std::vector<LineHashIndex::Line> indexLines;
    std::vector<int32_t> leftSequence;
    std::vector<int32_t> rightSequence;
    std::vector<uint64_t> leftSequenceHashes;
    std::vector<uint64_t> rightSequenceHashes;
    std::vector<MatchedPair> editPairs;
    std::vector<MatchRect> undecided;
    MinimalEditMatcher editMatcher;
    // The right position of the anchor on each left line of the range, or -1.
    std::vector<int32_t> anchorSlots;
};
