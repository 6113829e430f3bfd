#include "compare/name_similarity.h"

#include <algorithm>

#include "util/str.h"

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

double lengthRatio(size_t la, size_t lb) {
    if (la + lb == 0)
        return 1.0;
    return 2.0 * static_cast<double>(std::min(la, lb)) / static_cast<double>(la + lb);
}

std::string_view stripLeadingZeros(std::string_view digits) {
    const size_t first = digits.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view() : digits.substr(first);
}

// The next run of digits or of non-digits from `pos`.
std::string_view nextRun(std::string_view text, size_t& pos) {
    const size_t start = pos;
    const bool digits = isDigit(text[pos]);
    while (pos < text.size() && isDigit(text[pos]) == digits)
        ++pos;
    return text.substr(start, pos - start);
}

// The similarity of the two names, or, when it is certainly below `needed`,
// an upper bound of it below `needed`: the character comparison can only
// lower the blend of token score and length ratio, so it is skipped when that
// blend already falls short.
double boundedSimilarity(const RenameName& a, const RenameName& b, double needed) {
    const int64_t common = commonWeight(a, b);
    const double tokens = similarityOfCommonWeight(a, b, common, false);
    if (tokens >= 1.0)
        return tokens;
    const double blend = (tokens + lengthRatio(a.text.size(), b.text.size())) / 2;
    const bool comparable = static_cast<int64_t>(a.text.size()) * static_cast<int64_t>(b.text.size()) <= kLcsCellLimit;
    if (blend < needed && comparable)
        return blend;
    return similarityOfCommonWeight(a, b, common, true);
}

}  // namespace

RenameName prepareRenameName(std::wstring_view name, bool ignoreCase) {
    return tokenizeLine(str::to_utf8(name), ignoreCase);
}

double nameSimilarity(const RenameName& left, const RenameName& right) {
    return boundedSimilarity(left, right, 0.0);
}

bool differOnlyInNumbers(std::string_view left, std::string_view right) {
    size_t i = 0, j = 0;
    bool valueDiffers = false;
    while (i < left.size() && j < right.size()) {
        const std::string_view a = nextRun(left, i);
        const std::string_view b = nextRun(right, j);
        const bool digits = isDigit(a.front());
        if (digits != isDigit(b.front()))
            return false;
        if (!digits && a != b)
            return false;
        if (digits && stripLeadingZeros(a) != stripLeadingZeros(b))
            valueDiffers = true;
    }
    return valueDiffers && i == left.size() && j == right.size();
}

double renameScore(const RenameName& left, const RenameName& right, bool sameSize) {
    if (differOnlyInNumbers(left.text, right.text))
        return -1.0;
    const double bonus = sameSize ? kSameSizeBonus : 0.0;
    const double score = boundedSimilarity(left, right, kRenameThreshold - bonus) + bonus;
    return score >= kRenameThreshold ? score : -1.0;
}
