#include "compare/minimal_edit_matcher.h"

#include <algorithm>
#include <climits>

// Coordinates: x indexes the left sequence, y the right one, and diagonal k
// holds the points with x - y == k. Forward values are the furthest x reached
// on a diagonal from the rectangle's start, backward values the smallest x
// from which its end is reached. Every point between a diagonal's first point
// in the rectangle and its furthest one is reachable at no higher cost, so a
// move that would leave the rectangle is clamped to its edge instead of being
// dropped; that keeps every recorded point inside the rectangle.

void MinimalEditMatcher::match(std::span<const uint64_t> left, std::span<const uint64_t> right, int64_t workBudget,
                               std::vector<MatchedPair>& pairs, std::vector<MatchRect>& undecided) {
    a_ = left;
    b_ = right;
    work_ = 0;
    budget_ = workBudget;
    const size_t firstUndecided = undecided.size();

    stack_.clear();
    stack_.push_back({0, static_cast<int32_t>(left.size()), 0, static_cast<int32_t>(right.size())});
    while (!stack_.empty()) {
        MatchRect r = stack_.back();
        stack_.pop_back();
        if (r.leftBegin == r.leftEnd || r.rightBegin == r.rightEnd)
            continue;
        if (work_ > budget_) {
            undecided.push_back(r);
            continue;
        }
        while (r.leftBegin < r.leftEnd && r.rightBegin < r.rightEnd && a_[r.leftBegin] == b_[r.rightBegin]) {
            pairs.push_back({r.leftBegin++, r.rightBegin++});
            ++work_;
        }
        while (r.leftBegin < r.leftEnd && r.rightBegin < r.rightEnd && a_[r.leftEnd - 1] == b_[r.rightEnd - 1]) {
            pairs.push_back({--r.leftEnd, --r.rightEnd});
            ++work_;
        }
        if (r.leftBegin == r.leftEnd || r.rightBegin == r.rightEnd)
            continue;

        Point first{};
        Point second{};
        bool two = false;
        if (findSplit(r, first, second, two) == Split::OverBudget) {
            undecided.push_back(r);
            continue;
        }
        const Point last = two ? second : first;
        stack_.push_back({last.x, r.leftEnd, last.y, r.rightEnd});
        if (two)
            stack_.push_back({first.x, second.x, first.y, second.y});
        stack_.push_back({r.leftBegin, first.x, r.rightBegin, first.y});
    }
    std::sort(undecided.begin() + static_cast<std::ptrdiff_t>(firstUndecided), undecided.end(),
              [](const MatchRect& p, const MatchRect& q) { return p.leftBegin < q.leftBegin; });
}

MinimalEditMatcher::Split MinimalEditMatcher::findSplit(const MatchRect& r, Point& first, Point& second, bool& two) {
    const int32_t x0 = r.leftBegin;
    const int32_t x1 = r.leftEnd;
    const int32_t y0 = r.rightBegin;
    const int32_t y1 = r.rightEnd;
    const int32_t dmin = x0 - y1;
    const int32_t dmax = x1 - y0;
    const auto diagonals = static_cast<size_t>(dmax - dmin) + 1;
    if (forward_.size() < diagonals) {
        forward_.resize(diagonals);
        backward_.resize(diagonals);
    }
    int32_t* const fv = forward_.data();
    int32_t* const bv = backward_.data();
    const uint64_t* const a = a_.data();
    const uint64_t* const b = b_.data();

    const int32_t fmid = x0 - y0;
    const int32_t bmid = x1 - y1;
    int32_t fmin = fmid;
    int32_t fmax = fmid;
    int32_t bmin = bmid;
    int32_t bmax = bmid;
    fv[fmid - dmin] = x0;
    bv[bmid - dmin] = x1;

    for (int32_t cost = 1;; ++cost) {
        // One more edit forward. The diagonals of the new cost lie between
        // those of the last one; at the rectangle's edge the range turns back.
        const int32_t flo = fmin > dmin ? fmin - 1 : fmin + 1;
        const int32_t fhi = fmax < dmax ? fmax + 1 : fmax - 1;
        for (int32_t k = fhi; k >= flo; k -= 2) {
            int32_t x = INT32_MIN;
            if (k - 1 >= fmin)
                x = std::min(fv[k - 1 - dmin] + 1, x1);
            if (k + 1 <= fmax)
                x = std::max(x, std::min(fv[k + 1 - dmin], y1 + k));
            int32_t y = x - k;
            const int32_t from = x;
            while (x < x1 && y < y1 && a[x] == b[y]) {
                ++x;
                ++y;
            }
            work_ += 1 + (x - from);
            fv[k - dmin] = x;
            if (k >= bmin && k <= bmax && bv[k - dmin] <= x) {
                first = {x, y};
                return Split::Found;
            }
        }
        fmin = flo;
        fmax = fhi;

        // One more edit backward.
        const int32_t blo = bmin > dmin ? bmin - 1 : bmin + 1;
        const int32_t bhi = bmax < dmax ? bmax + 1 : bmax - 1;
        for (int32_t k = blo; k <= bhi; k += 2) {
            int32_t x = INT32_MAX;
            if (k + 1 <= bmax)
                x = std::max(bv[k + 1 - dmin] - 1, x0);
            if (k - 1 >= bmin)
                x = std::min(x, std::max(bv[k - 1 - dmin], y0 + k));
            int32_t y = x - k;
            const int32_t from = x;
            while (x > x0 && y > y0 && a[x - 1] == b[y - 1]) {
                --x;
                --y;
            }
            work_ += 1 + (from - x);
            bv[k - dmin] = x;
            if (k >= fmin && k <= fmax && x <= fv[k - dmin]) {
                first = {x, y};
                return Split::Found;
            }
        }
        bmin = blo;
        bmax = bhi;

        if (work_ > budget_)
            return Split::OverBudget;
        if (cost < costLimit)
            continue;

        // Too many edits for an exact search: split at the point nearest the
        // end that the forward search reached, and at the one nearest the
        // start that the backward search reached.
        auto corner = [&](const Point& p) { return (p.x == x0 && p.y == y0) || (p.x == x1 && p.y == y1); };
        Point p{x0, y0};
        for (int32_t k = fmin; k <= fmax; k += 2) {
            const int32_t x = fv[k - dmin];
            if (x + (x - k) > p.x + p.y)
                p = {x, x - k};
        }
        Point q{x1, y1};
        for (int32_t k = bmin; k <= bmax; k += 2) {
            const int32_t x = bv[k - dmin];
            if (x + (x - k) < q.x + q.y)
                q = {x, x - k};
        }
        const bool pUsable = !corner(p);
        const bool qUsable = !corner(q);
        if (pUsable && qUsable && p.x <= q.x && p.y <= q.y) {
            first = p;
            second = q;
            two = true;
        } else if (pUsable && (!qUsable || (p.x + p.y) - (x0 + y0) >= (x1 + y1) - (q.x + q.y))) {
            first = p;
        } else if (qUsable) {
            first = q;
        } else {
            return Split::OverBudget;
        }
        return Split::Heuristic;
    }
}
