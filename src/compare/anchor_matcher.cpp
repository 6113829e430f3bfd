#include "compare/anchor_matcher.h"

#include <algorithm>
#include <climits>
#include <stdexcept>

#include <xxhash.h>

#include "item/diff_item.h"
#include "item/match_writer.h"
#include "util/status_io.h"

namespace {

// The hash of an empty normalised line.
uint64_t blankHash() {
    static const uint64_t hash = XXH3_64bits("", 0);
    return hash;
}

// Work the edit script may spend per element of a fallback range; a range
// costs at most about its size squared, so small ranges never reach it.
constexpr int64_t EditWorkPerElement = 128;
constexpr int64_t EditWorkBase = 65536;
// Edits searched from each end of a rectangle before it is split at the
// furthest points reached. Each split costs about this many steps for every
// element it moves past, so the limit stays below the work per element: at
// 1024 against 64 the budget ran out after the first few thousand lines of a
// range and the rest was matched greedily (11,484 of 20,000 random two-valued
// lines matched, where 16,214 can be; nearly 16,000 now).
constexpr int32_t EditCostLimit = static_cast<int32_t>(EditWorkPerElement / 2);

// Scratch vectors keep their memory from range to range, but not past this
// many elements: what a large range took is given back before the next step
// takes its own, so that the two never add up.
constexpr size_t KeptScratchElements = size_t{1} << 16;

template <class T>
void releaseLarge(std::vector<T>& scratch) {
    if (scratch.capacity() > KeptScratchElements)
        std::vector<T>().swap(scratch);
    else
        scratch.clear();
}

}  // namespace

AnchorMatcher::AnchorMatcher(DiffItem& left, DiffItem& right, StatusIO& status_, MatchWriter& writer_,
                             AnchorMatchLimits limits)
    : leftItem(left),
      rightItem(right),
      leftCursor(left),
      rightCursor(right),
      savedLeft(left),
      savedRight(right),
      status(status_),
      writer(writer_) {
    editMatcher.costLimit = EditCostLimit;
    setRange(Gap{0, left.lineCount(), 0, right.lineCount()});
    sortBudget = limits.sortedPerLine * (int64_t{left.lineCount()} + right.lineCount()) + limits.sortedBase;
}

bool AnchorMatcher::equal(const LineCursor& left, const LineCursor& right) {
    return left.entry()->hash == right.entry()->hash;
}

bool AnchorMatcher::blank(const LineCursor& cursor) const {
    return cursor.entry()->hash == blankHash();
}

void AnchorMatcher::stepBack(LineCursor& cursor) {
    if (cursor.line() > cursor.rangeBegin())
        cursor.seek(cursor.line() - 1);
}

void AnchorMatcher::setRange(const Gap& range) {
    if (range.leftEnd < range.leftBegin || range.rightEnd < range.rightBegin)
        throw std::out_of_range("item position");
    leftBegin = range.leftBegin;
    leftEnd = range.leftEnd;
    rightBegin = range.rightBegin;
    rightEnd = range.rightEnd;
    leftCursor.setRange(leftBegin, leftEnd);
    rightCursor.setRange(rightBegin, rightEnd);
    leftCursor.seek(leftBegin);
    rightCursor.seek(rightBegin);
    savedLeft = leftCursor;
    savedRight = rightCursor;
    gap = Gap{};
}

bool AnchorMatcher::record(int32_t left, int32_t right) {
    LineCursor l(leftItem);
    LineCursor r(rightItem);
    l.seek(left);
    r.seek(right);
    writer.write(l.position(), r.position());
    return !status.step();
}

bool AnchorMatcher::run(uint16_t levelLimit) {
    if (!matchCommonEnds())
        return false;
    if (leftBegin == leftEnd || rightBegin == rightEnd)
        return true;
    if (findAnchorsAtLevels(levelLimit) > 0 && !walk())
        return false;
    if (gap.leftBegin == -1)
        return fallback(levelLimit);

    gapStack.clear();
    do {
        if (gap.leftBegin < gap.leftEnd && gap.rightBegin < gap.rightEnd)
            gapStack.push_back(gap);
    } while (nextGap());

    while (!gapStack.empty()) {
        const Gap next = gapStack.back();
        gapStack.pop_back();
        if (!matchGap(next, levelLimit))
            return false;
    }
    return true;
}

bool AnchorMatcher::matchCommonEnds() {
    // Near-equal files need no sorting at all: what they share at either end
    // is matched line by line before anchors are sought in the rest.
    LineCursor left(leftItem);
    LineCursor right(rightItem);
    int32_t head = 0;
    while (leftBegin + head < leftEnd && rightBegin + head < rightEnd && left.seek(leftBegin + head) &&
           right.seek(rightBegin + head) && equal(left, right)) {
        writer.write(left.position(), right.position());
        if (status.step())
            return false;
        ++head;
    }
    int32_t tail = 0;
    while (leftEnd - tail > leftBegin + head && rightEnd - tail > rightBegin + head && left.seek(leftEnd - tail - 1) &&
           right.seek(rightEnd - tail - 1) && equal(left, right)) {
        writer.write(left.position(), right.position());
        if (status.step())
            return false;
        ++tail;
    }
    if (head != 0 || tail != 0)
        setRange(Gap{leftBegin + head, leftEnd - tail, rightBegin + head, rightEnd - tail});
    return true;
}

void AnchorMatcher::releaseAnchorScratch() {
    releaseLarge(leftHashes);
    releaseLarge(rightHashes);
    releaseLarge(anchors);
    releaseLarge(anchorSlots);
    anchorScan = 0;
}

int32_t AnchorMatcher::findAnchorsAtLevels(uint16_t levelLimit) {
    auto collect = [](DiffItem& item, int32_t begin, int32_t end, std::vector<HashPosition>& out) {
        out.clear();
        out.reserve(static_cast<size_t>(end - begin));
        LineCursor cursor(item);
        cursor.setRange(begin, end);
        if (cursor.seek(begin) && begin < end) {
            do {
                if (cursor.entry()->sourceOffset >= 0)
                    out.push_back({cursor.entry()->hash, cursor.line()});
            } while (cursor.next());
        }
        std::sort(out.begin(), out.end(), [](const HashPosition& p, const HashPosition& q) { return p.hash < q.hash; });
    };

    for (int32_t level = 0;; ++level) {
        if (levelLimit != 0 && level >= levelLimit)
            return 0;
        const auto at = static_cast<int16_t>(std::min(level, int32_t{INT16_MAX}));
        const bool both =
            leftItem.rehashRange(leftBegin, leftEnd, at) && rightItem.rehashRange(rightBegin, rightEnd, at);
        collect(leftItem, leftBegin, leftEnd, leftHashes);
        collect(rightItem, rightBegin, rightEnd, rightHashes);
        sortedElements += static_cast<int64_t>(leftHashes.size() + rightHashes.size());
        anchors.clear();
        leftOnly.clear();
        intersect();
        anchorScan = 0;
        if (!anchors.empty())
            return static_cast<int32_t>(anchors.size());
        if (!both)
            return 0;
    }
}

void AnchorMatcher::intersect() {
    // Anchors are noted by their left position, so that they come out in
    // left order without a sort: left positions within a range are distinct.
    anchorSlots.assign(static_cast<size_t>(leftEnd - leftBegin), -1);
    size_t anchorCount = 0;
    size_t i = 0;
    size_t j = 0;
    const size_t nl = leftHashes.size();
    const size_t nr = rightHashes.size();
    while (i < nl) {
        const uint64_t l = leftHashes[i].hash;
        // Past the right list's end every left hash is left-only.
        const uint64_t r = j < nr ? rightHashes[j].hash : 0;
        if (j == nr || l < r) {
            leftOnly.push_back(l);
            while (i < nl && leftHashes[i].hash == l)
                ++i;
        } else if (r < l) {
            while (j < nr && rightHashes[j].hash == r)
                ++j;
        } else {
            const size_t li = i;
            const size_t rj = j;
            while (i < nl && leftHashes[i].hash == l)
                ++i;
            while (j < nr && rightHashes[j].hash == r)
                ++j;
            if (i - li == 1 && j - rj == 1) {
                anchorSlots[static_cast<size_t>(leftHashes[li].position - leftBegin)] = rightHashes[rj].position;
                ++anchorCount;
            }
        }
    }

    anchors.reserve(anchorCount);
    if (anchorCount == 0)
        return;
    for (size_t k = 0; k < anchorSlots.size(); ++k) {
        const int32_t right = anchorSlots[k];
        if (right < 0)
            continue;
        const auto left = static_cast<int32_t>(k) + leftBegin;
        anchors.push_back({left, right});
    }
}

bool AnchorMatcher::walk() {
    while (leftCursor.insideRange() && rightCursor.insideRange()) {
        if (equal(leftCursor, rightCursor)) {
            writer.write(leftCursor.position(), rightCursor.position());
            leftCursor.next();
            rightCursor.next();
            if (status.step())
                return false;
        } else if (!seekNextAnchor()) {
            return true;
        }
    }
    savedLeft = leftCursor;
    savedRight = rightCursor;
    return true;
}

bool AnchorMatcher::seekNextAnchor() {
    savedLeft = leftCursor;
    savedRight = rightCursor;
    if (gap.leftBegin == -1) {
        gap.leftBegin = leftCursor.line();
        gap.rightBegin = rightCursor.line();
    }
    if (nearestAnchor()) {
        extendBackward();
        return true;
    }
    // No anchor ahead. A single left line left over ends the walk; a gap
    // opened just now then keeps no end and those lines stay unmatched.
    if (savedLeft.line() >= leftEnd - 1)
        return false;
    // The ranges may still end alike: match their common tail.
    leftCursor.seek(leftEnd - 1);
    rightCursor.seek(rightEnd - 1);
    if (leftCursor.insideRange() && rightCursor.insideRange() && equal(leftCursor, rightCursor)) {
        extendBackward();
        return true;
    }
    // Without a recorded gap end, the whole rest goes to the fallback.
    if (gap.leftEnd == -1)
        gap.leftBegin = -1;
    return false;
}

bool AnchorMatcher::nearestAnchor() {
    const int32_t a = savedLeft.line();
    const int32_t b = savedRight.line();
    while (anchorScan < anchors.size() && anchors[anchorScan].left < a)
        ++anchorScan;
    int64_t best = INT32_MAX;
    size_t chosen = anchors.size();
    for (size_t k = anchorScan; k < anchors.size(); ++k) {
        const Anchor& anchor = anchors[k];
        const int64_t dl = anchor.left - a;
        if (chosen != anchors.size() && dl >= best)
            break;
        if (anchor.right < b)
            continue;  // crossing: it lies behind what the right side has passed
        const int64_t cost = (anchor.right - b) + dl;
        if (cost < best) {
            best = cost;
            chosen = k;
        }
    }
    if (chosen == anchors.size())
        return false;
    leftCursor.seek(anchors[chosen].left);
    rightCursor.seek(anchors[chosen].right);
    return true;
}

void AnchorMatcher::extendBackward() {
    // Where the matched run before the anchor begins: at the first equal pair
    // after a difference, except that blank lines do not pull a run forward
    // past a non-blank line, so that a blank line separating two blocks
    // stays with the block that follows it.
    int32_t a = -1;
    int32_t b = -1;
    bool atSaved = false;
    for (;;) {
        if (!leftCursor.insideRange() || !rightCursor.insideRange())
            break;
        if (leftCursor.line() == savedLeft.line() || rightCursor.line() == savedRight.line()) {
            atSaved = true;
            break;
        }
        stepBack(leftCursor);
        stepBack(rightCursor);
        if (leftCursor.insideRange() && rightCursor.insideRange() && equal(leftCursor, rightCursor)) {
            if (a == -1 ? !blank(leftCursor) : blank(leftCursor)) {
                a = leftCursor.line();
                b = rightCursor.line();
            }
            continue;
        }
        if (a == -1) {
            leftCursor.next();
            rightCursor.next();
        } else {
            leftCursor.seek(a);
            rightCursor.seek(b);
        }
        break;
    }
    if (atSaved && a != -1) {
        leftCursor.seek(a);
        rightCursor.seek(b);
    }
    if (gap.leftEnd == -1) {
        gap.leftEnd = leftCursor.line();
        gap.rightEnd = rightCursor.line();
    }
}

bool AnchorMatcher::nextGap() {
    const int32_t from = gap.leftEnd;
    gap.leftBegin = -1;
    gap.leftEnd = -1;
    if (from < 0 || !leftCursor.seek(from) || from >= leftEnd)
        return false;
    do {
        const int32_t link = leftCursor.entry()->link;
        if (link == -1) {
            if (gap.leftBegin == -1)
                gap.leftBegin = leftCursor.line();
        } else if (gap.leftBegin == -1) {
            gap.rightBegin = link + 1;
        } else {
            gap.leftEnd = leftCursor.line();
            gap.rightEnd = link;
            return true;
        }
    } while (leftCursor.next());
    if (gap.leftBegin == -1)
        return false;
    gap.leftEnd = leftEnd;
    gap.rightEnd = rightEnd;
    return true;
}

bool AnchorMatcher::matchGap(const Gap& range, uint16_t levelLimit) {
    setRange(range);
    if (leftBegin == leftEnd || rightBegin == rightEnd)
        return true;
    if (sortedElements > sortBudget) {
        // The left-only list belongs to another range.
        leftOnly.clear();
        return fallback(levelLimit);
    }
    if (findAnchorsAtLevels(levelLimit) > 0 && !walk())
        return false;
    if (gap.leftBegin == -1)
        return fallback(levelLimit);

    do {
        if (gap.leftBegin < gap.leftEnd && gap.rightBegin < gap.rightEnd) {
            if (gap.leftBegin == range.leftBegin && gap.leftEnd == range.leftEnd &&
                gap.rightBegin == range.rightBegin && gap.rightEnd == range.rightEnd) {
                // No progress: anchors would only find this range again.
                setRange(range);
                return fallback(levelLimit);
            }
            gapStack.push_back(gap);
        }
    } while (nextGap());
    return true;
}

bool AnchorMatcher::fallback(uint16_t level) {
    if (!savedLeft.insideRange() || !savedRight.insideRange())
        return true;
    // Only the lines from the saved cursors on: re-hashing a string item
    // unlinks its entries, and the walk may have matched the lines before.
    const auto at = static_cast<int16_t>(std::min(int32_t{level}, int32_t{INT16_MAX}));
    const bool leftRehashed = leftItem.rehashRange(savedLeft.line(), leftEnd, at);
    const bool rightRehashed = rightItem.rehashRange(savedRight.line(), rightEnd, at);
    // Hashes of another level make the left-only list meaningless.
    if (leftRehashed || rightRehashed)
        leftOnly.clear();
    releaseAnchorScratch();
    return matchByEditScript();
}

bool AnchorMatcher::matchByEditScript() {
    // Only lines whose hash occurs on both sides can match, and the longest
    // common subsequence of the rest is that of the whole; blank lines are
    // left to the row emitter, which joins them where they meet.
    indexLines.clear();
    LineCursor right = savedRight;
    do {
        if (!blank(right))
            indexLines.push_back({right.entry()->hash, right.line()});
    } while (right.next());
    rightIndex.build(indexLines);

    leftSequence.clear();
    leftSequenceHashes.clear();
    LineCursor left = savedLeft;
    do {
        if (blank(left))
            continue;
        const uint64_t hash = left.entry()->hash;
        if (!leftOnly.empty() && std::binary_search(leftOnly.begin(), leftOnly.end(), hash))
            continue;
        const int32_t slot = rightIndex.find(hash);
        if (slot < 0)
            continue;
        rightIndex.mark(slot);
        leftSequence.push_back(left.line());
        leftSequenceHashes.push_back(hash);
    } while (left.next());

    rightSequence.clear();
    rightSequenceHashes.clear();
    for (const LineHashIndex::Line& line : indexLines) {
        if (rightIndex.marked(rightIndex.find(line.hash))) {
            rightSequence.push_back(line.position);
            rightSequenceHashes.push_back(line.hash);
        }
    }
    releaseLarge(indexLines);
    if (leftSequence.empty() || rightSequence.empty())
        return true;

    editPairs.clear();
    editPairs.reserve(std::min(leftSequence.size(), rightSequence.size()));
    undecided.clear();
    const auto elements = static_cast<int64_t>(leftSequence.size() + rightSequence.size());
    editMatcher.match(leftSequenceHashes, rightSequenceHashes, EditWorkPerElement * elements + EditWorkBase, editPairs,
                      undecided);
    for (const MatchedPair& pair : editPairs)
        if (!record(leftSequence[static_cast<size_t>(pair.left)], rightSequence[static_cast<size_t>(pair.right)]))
            return false;

    // What the budget left undecided is matched greedily, rectangle by
    // rectangle; the rectangles lie between the pairs above.
    const auto leftCount = static_cast<int32_t>(leftSequence.size());
    const auto rightCount = static_cast<int32_t>(rightSequence.size());
    for (const MatchRect& rect : undecided) {
        const MatchRect lines{
            leftSequence[static_cast<size_t>(rect.leftBegin)],
            rect.leftEnd < leftCount ? leftSequence[static_cast<size_t>(rect.leftEnd)] : leftEnd,
            rightSequence[static_cast<size_t>(rect.rightBegin)],
            rect.rightEnd < rightCount ? rightSequence[static_cast<size_t>(rect.rightEnd)] : rightEnd,
        };
        if (!greedyScan(lines))
            return false;
    }
    return true;
}

bool AnchorMatcher::greedyScan(const MatchRect& rect) {
    // Each left line in turn takes the next occurrence of its hash on the
    // right, and the match runs on while the following lines agree.
    auto within = [&rect](const LineCursor& l, const LineCursor& r) {
        return l.entry() != nullptr && l.line() < rect.leftEnd && r.entry() != nullptr && r.line() < rect.rightEnd;
    };
    savedLeft.seek(rect.leftBegin);
    savedRight.seek(rect.rightBegin);
    while (within(savedLeft, savedRight)) {
        const uint64_t hash = savedLeft.entry()->hash;
        if (blank(savedLeft) || (!leftOnly.empty() && std::binary_search(leftOnly.begin(), leftOnly.end(), hash))) {
            savedLeft.next();
            continue;
        }
        const int32_t slot = rightIndex.find(hash);
        const int32_t position = slot < 0 ? -1 : rightIndex.nextAtOrAfter(slot, savedRight.line(), rect.rightEnd);
        if (position < 0) {
            savedLeft.next();
            continue;
        }
        savedRight.seek(position);
        do {
            writer.write(savedLeft.position(), savedRight.position());
            if (status.step())
                return false;
            savedLeft.next();
            savedRight.next();
        } while (within(savedLeft, savedRight) && equal(savedLeft, savedRight));
    }
    return true;
}
