#include "compare/name_similarity.h"

#include <xxhash.h>

#include <algorithm>
#include <bit>
#include <cctype>

#include "util/str.h"

namespace {

// One long word must not outweigh the rest of a name.
constexpr int32_t kMaxTokenWeight = 8;
// Byte pairs above which the character comparison is not made.
constexpr size_t kMaxCharacterPairs = 65536;
// Below this blend of token score and length ratio the character comparison
// cannot change the verdict and is skipped.
constexpr double kCharacterComparisonFloor = 0.4;
constexpr size_t kBitsPerWord = 64;

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

bool isWordByte(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::vector<RenameName::Token> tokenize(const std::string& text, int32_t& totalWeight) {
    std::vector<RenameName::Token> tokens;
    totalWeight = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (isBlank(text[i])) {
            ++i;
            continue;
        }
        const bool word = isWordByte(text[i]);
        size_t end = i + 1;
        while (end < text.size() && !isBlank(text[end]) && isWordByte(text[end]) == word)
            ++end;
        const int32_t weight = static_cast<int32_t>(std::min<size_t>(end - i, kMaxTokenWeight));
        tokens.push_back({XXH3_64bits(text.data() + i, end - i), weight});
        totalWeight += weight;
        i = end;
    }
    std::sort(tokens.begin(), tokens.end(), [](const RenameName::Token& a, const RenameName::Token& b) {
        return a.hash != b.hash ? a.hash < b.hash : a.weight < b.weight;
    });
    std::vector<RenameName::Token> merged;
    for (const RenameName::Token& token : tokens) {
        if (!merged.empty() && merged.back().hash == token.hash)
            merged.back().weight += token.weight;
        else
            merged.push_back(token);
    }
    return merged;
}

double tokenScore(const RenameName& a, const RenameName& b) {
    const int64_t total = int64_t{a.totalWeight} + b.totalWeight;
    if (total == 0)
        return 1.0;
    int64_t common = 0;
    auto x = a.tokens.begin();
    auto y = b.tokens.begin();
    while (x != a.tokens.end() && y != b.tokens.end()) {
        if (x->hash < y->hash) {
            ++x;
        } else if (y->hash < x->hash) {
            ++y;
        } else {
            common += std::min(x->weight, y->weight);
            ++x;
            ++y;
        }
    }
    return 2.0 * static_cast<double>(common) / static_cast<double>(total);
}

// 2 L / (la + lb) with L the longest common subsequence of the bytes; -1 when
// the texts are too long to compare.
double characterScore(std::string_view a, std::string_view b) {
    if (a.empty() && b.empty())
        return 1.0;
    if (a.empty() || b.empty())
        return 0.0;
    if (a.size() * b.size() > kMaxCharacterPairs)
        return -1.0;
    return 2.0 * static_cast<double>(commonSubsequenceLength(a, b)) / static_cast<double>(a.size() + b.size());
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
    const double tokens = tokenScore(a, b);
    if (tokens >= 1.0)
        return tokens;
    const double blend = (tokens + lengthRatio(a.text.size(), b.text.size())) / 2;
    if (blend < kCharacterComparisonFloor)
        return blend;
    if (blend < needed && a.text.size() * b.text.size() <= kMaxCharacterPairs)
        return blend;
    const double characters = characterScore(a.text, b.text);
    return characters < 0 ? tokens : (tokens + characters) / 2;
}

}  // namespace

size_t commonSubsequenceLength(std::string_view a, std::string_view b) {
    if (a.size() > b.size())
        std::swap(a, b);
    if (a.empty())
        return 0;
    if (a.size() <= kBitsPerWord) {
        // One bit per byte of the shorter text, all rows of the table at once
        // (the bit-vector form of the table): a zero bit is a matched byte.
        // Only the entries of bytes that occur are read, so only they are
        // cleared.
        uint64_t positions[256];
        for (const char c : a)
            positions[static_cast<unsigned char>(c)] = 0;
        for (const char c : b)
            positions[static_cast<unsigned char>(c)] = 0;
        for (size_t i = 0; i < a.size(); ++i)
            positions[static_cast<unsigned char>(a[i])] |= uint64_t{1} << i;
        uint64_t row = ~uint64_t{0};
        for (const char c : b) {
            const uint64_t matches = row & positions[static_cast<unsigned char>(c)];
            row = (row + matches) | (row - matches);
        }
        const uint64_t used = a.size() == kBitsPerWord ? ~uint64_t{0} : (uint64_t{1} << a.size()) - 1;
        return static_cast<size_t>(std::popcount(~row & used));
    }
    std::vector<uint32_t> row(b.size() + 1, 0);
    for (const char x : a) {
        uint32_t diagonal = 0;
        for (size_t j = 0; j < b.size(); ++j) {
            const uint32_t above = row[j + 1];
            row[j + 1] = x == b[j] ? diagonal + 1 : std::max(row[j], above);
            diagonal = above;
        }
    }
    return row[b.size()];
}

RenameName prepareRenameName(std::wstring_view name, bool ignoreCase) {
    RenameName prepared;
    prepared.text = str::to_utf8(name);
    if (ignoreCase) {
        for (char& c : prepared.text)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    prepared.tokens = tokenize(prepared.text, prepared.totalWeight);
    return prepared;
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
