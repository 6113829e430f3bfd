/*
 * Scores two lines by the tokens they share and, where worthwhile, by their characters.
 * tokenizeLine turns a line into a record of hashes sorted and merged, which lets commonWeight
 * find the shared weight in a single walk over both records. similarityOfCommonWeight turns that
 * weight into a score and may average in the result of lcsSimilarity, which runs on the text kept
 * in the same records. Both records of a pair must therefore be made with the same upperCase
 * choice.
 */
#include "compare/line_similarity.h"

#include <xxhash.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>

namespace {

enum class CharClass : uint8_t { Blank, Word, Other };

// The C library's answers for every byte, asked once: the tests run per byte
// of every line scored.
struct ByteTables {
    std::array<CharClass, 256> classes{};
    std::array<char, 256> upper{};

    ByteTables() {
        // The counter is an int because an unsigned char would wrap from 255 to 0 and never end
        // the loop.
        for (int byte = 0; byte < 256; ++byte) {
            const auto c = static_cast<unsigned char>(byte);
            classes[c] = c == ' ' || c == '\t'  ? CharClass::Blank
                         : std::isalnum(c) != 0 ? CharClass::Word
                                                : CharClass::Other;
            upper[c] = static_cast<char>(std::toupper(c));
        }
    }
};

// Built on the first call, so the C locale in force then fixes the answers for the rest of the
// run.
const ByteTables& byteTables() {
    static const ByteTables tables;
    return tables;
}

// Length of the longest common subsequence, 64 columns per machine word
// (the bit-parallel form of the dynamic programme: a zero bit in `vector`
// marks a column where the common length grows). `columns` holds at most
// kMaxLcsColumns bytes.
constexpr size_t kMaxLcsColumns = 256;
constexpr size_t kLcsWords = kMaxLcsColumns / 64;
// The shorter length squared is at most the product of both lengths, so a pair within the cell
// limit has a shorter side of at most 256 bytes. Raising the limit alone would outgrow the fixed
// arrays below.
static_assert(kMaxLcsColumns * kMaxLcsColumns == kLcsCellLimit, "the shorter text of a compared pair fits");

// With columns "ab" and the row "b", the match word is binary 10. Adding it to the all-ones vector
// wraps to 1, and OR-ing in the vector without the matched bit leaves only bit 1 zero, so the
// length is 1.
int64_t longestCommonSubsequence(std::string_view rows, std::string_view columns) {
    const size_t words = (columns.size() + 63) / 64;
    // Per byte value, the columns holding it; only the rows of bytes that
    // occur are cleared and used.
    uint64_t matches[256][kLcsWords];
    for (const char c : columns)
        std::fill_n(matches[static_cast<unsigned char>(c)], words, uint64_t{0});
    for (size_t j = 0; j < columns.size(); ++j)
        matches[static_cast<unsigned char>(columns[j])][j / 64] |= uint64_t{1} << (j % 64);
    bool present[256] = {};
    for (const char c : columns)
        present[static_cast<unsigned char>(c)] = true;

    uint64_t vector[kLcsWords];
    std::fill_n(vector, words, ~uint64_t{0});
    for (const char c : rows) {
        const auto byte = static_cast<unsigned char>(c);
        // Such a byte would leave the vector unchanged, and its row in `matches` was never
        // initialised.
        if (!present[byte])
            continue;
        const uint64_t* match = matches[byte];
        uint64_t carry = 0;
        for (size_t w = 0; w < words; ++w) {
            const uint64_t v = vector[w];
            const uint64_t u = v & match[w];
            const uint64_t sum = v + u + carry;
            // The sum wrapped if it fell below v. With a carry coming in and u all ones it wraps
            // exactly back to v, which the second test catches.
            carry = (sum < v || (carry != 0 && sum == v)) ? 1 : 0;
            vector[w] = sum | (v - u);
        }
    }
    int64_t common = 0;
    for (size_t w = 0; w < words; ++w) {
        const size_t bits = std::min<size_t>(64, columns.size() - w * 64);
        // Limits the count to real columns: with 70 of them the second word has 6, mask 63. A full
        // word is handled apart because shifting by 64 is undefined.
        const uint64_t used = bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
        common += std::popcount(~vector[w] & used);
    }
    return common;
}

}  // namespace

// For "foo = foo" the record holds foo with weight 6 and = with weight 1, total 7.
TokenRecord tokenizeLine(std::string_view text, bool upperCase) {
    const ByteTables& tables = byteTables();
    TokenRecord record;
    record.text.assign(text);
    if (upperCase)
        for (char& c : record.text)
            c = tables.upper[static_cast<unsigned char>(c)];
    auto classOf = [&tables](char c) { return tables.classes[static_cast<unsigned char>(c)]; };

    const std::string& line = record.text;
    size_t i = 0;
    while (i < line.size()) {
        const CharClass kind = classOf(line[i]);
        if (kind == CharClass::Blank) {
            ++i;
            continue;
        }
        const size_t begin = i;
        while (i < line.size() && classOf(line[i]) == kind)
            ++i;
        const size_t length = i - begin;
        // The one-shot hash equals the streaming one and needs no state.
        const int32_t weight = static_cast<int32_t>(std::min<size_t>(length, kTokenWeightCap));
        record.tokens.push_back({XXH3_64bits(line.data() + begin, length), weight});
        record.totalWeight += weight;
    }

    // Brings equal hashes together for the merge below and gives commonWeight the order it relies
    // on.
    std::sort(record.tokens.begin(), record.tokens.end(), [](const TokenRecord::Token& a, const TokenRecord::Token& b) {
        return a.hash != b.hash ? a.hash < b.hash : a.weight < b.weight;
    });
    // One entry per hash, holding the weight of all its tokens.
    size_t kept = 0;
    // Compacts in place: `kept` never passes k, so no entry is overwritten before it is read.
    for (size_t k = 0; k < record.tokens.size(); ++k) {
        if (kept > 0 && record.tokens[kept - 1].hash == record.tokens[k].hash)
            record.tokens[kept - 1].weight += record.tokens[k].weight;
        else
            record.tokens[kept++] = record.tokens[k];
    }
    record.tokens.resize(kept);
    return record;
}

// Needs both records sorted with unique hashes. A token of weight 6 on one side and 3 on the other
// adds 3, so a repeated word counts only as far as both lines repeat it.
int64_t commonWeight(const TokenRecord& left, const TokenRecord& right) {
    int64_t common = 0;
    auto a = left.tokens.begin();
    auto b = right.tokens.begin();
    while (a != left.tokens.end() && b != right.tokens.end()) {
        if (a->hash < b->hash) {
            ++a;
        } else if (b->hash < a->hash) {
            ++b;
        } else {
            common += std::min(a->weight, b->weight);
            ++a;
            ++b;
        }
    }
    return common;
}

double lineSimilarity(const TokenRecord& left, const TokenRecord& right, bool useLcs, int64_t* lcsCells) {
    return similarityOfCommonWeight(left, right, commonWeight(left, right), useLcs, lcsCells);
}

// "foo bar" against "foo baz" shares 3 of 12, score 0.5; the characters give 12/14, so the result
// is about 0.68.
double similarityOfCommonWeight(const TokenRecord& left, const TokenRecord& right, int64_t common, bool useLcs,
                                int64_t* lcsCells) {
    // Two lines near the size limit of a file add up past 32 bits.
    const int64_t total = int64_t{left.totalWeight} + right.totalWeight;
    // Two lines without tokens count as equal, which also avoids dividing by zero.
    const double score = total == 0 ? 1.0 : 2.0 * static_cast<double>(common) / static_cast<double>(total);
    if (!useLcs || score >= 1.0)
        return score;

    const size_t la = left.text.size();
    const size_t lb = right.text.size();
    const double lengthRatio =
        la + lb == 0 ? 1.0 : 2.0 * static_cast<double>(std::min(la, lb)) / static_cast<double>(la + lb);
    // The common subsequence is no longer than the shorter text, so this blend is the highest
    // value the final average could reach.
    const double blend = (score + lengthRatio) / 2.0;
    if (blend < kLcsWorthScore)
        return blend;

    const double characters = lcsSimilarity(left.text, right.text);
    // The -1 for too many byte pairs must not enter the average; the token score stands alone.
    if (characters < 0.0)
        return score;
    if (lcsCells != nullptr)
        *lcsCells += static_cast<int64_t>(la) * static_cast<int64_t>(lb);
    return (score + characters) / 2.0;
}

double lcsSimilarity(std::string_view left, std::string_view right) {
    const size_t la = left.size();
    const size_t lb = right.size();
    if (la == 0 && lb == 0)
        return 1.0;
    if (la == 0 || lb == 0)
        return 0.0;
    if (static_cast<int64_t>(la) * static_cast<int64_t>(lb) > kLcsCellLimit)
        return -1.0;
    // The shorter text becomes the bit vector: with the product bounded it
    // is at most 256 bytes long.
    const std::string_view columns = la <= lb ? left : right;
    // Swapping the texts does not change the length of their common subsequence.
    const std::string_view rows = la <= lb ? right : left;
    const int64_t common = longestCommonSubsequence(rows, columns);
    return 2.0 * static_cast<double>(common) / static_cast<double>(la + lb);
}

double lineSimilarity(std::string_view left, std::string_view right) {
    return lineSimilarity(tokenizeLine(left, false), tokenizeLine(right, false), true);
}
