#include "compare/line_similarity.h"

#include <xxhash.h>

#include <algorithm>
#include <cctype>

#include "util/xxh3_state_holder.h"

namespace {

enum class CharClass { Blank, Word, Other };

CharClass classOf(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == ' ' || byte == '\t')
        return CharClass::Blank;
    return std::isalnum(byte) != 0 ? CharClass::Word : CharClass::Other;
}

}  // namespace

TokenRecord tokenizeLine(std::string_view text, bool upperCase) {
    TokenRecord record;
    record.text.assign(text);
    if (upperCase)
        for (char& c : record.text)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    const Xxh3StateHolder state = Xxh3StateHolder::create();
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
        XXH3_64bits_reset(state.get());
        XXH3_64bits_update(state.get(), line.data() + begin, length);
        const int32_t weight = static_cast<int32_t>(std::min<size_t>(length, kTokenWeightCap));
        record.tokens.push_back({XXH3_64bits_digest(state.get()), weight});
        record.totalWeight += weight;
    }

    std::sort(record.tokens.begin(), record.tokens.end(), [](const TokenRecord::Token& a, const TokenRecord::Token& b) {
        return a.hash != b.hash ? a.hash < b.hash : a.weight < b.weight;
    });
    // One entry per hash, holding the weight of all its tokens.
    size_t kept = 0;
    for (size_t k = 0; k < record.tokens.size(); ++k) {
        if (kept > 0 && record.tokens[kept - 1].hash == record.tokens[k].hash)
            record.tokens[kept - 1].weight += record.tokens[k].weight;
        else
            record.tokens[kept++] = record.tokens[k];
    }
    record.tokens.resize(kept);
    return record;
}

double lineSimilarity(const TokenRecord& left, const TokenRecord& right, bool useLcs, int64_t* lcsCells) {
    const int32_t total = left.totalWeight + right.totalWeight;
    double score = 1.0;
    if (total != 0) {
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
        score = 2.0 * static_cast<double>(common) / static_cast<double>(total);
    }
    if (!useLcs || score >= 1.0)
        return score;

    const size_t la = left.text.size();
    const size_t lb = right.text.size();
    const double lengthRatio =
        la + lb == 0 ? 1.0 : 2.0 * static_cast<double>(std::min(la, lb)) / static_cast<double>(la + lb);
    const double blend = (score + lengthRatio) / 2.0;
    if (blend < kLcsWorthScore)
        return blend;

    const double characters = lcsSimilarity(left.text, right.text);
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

    // Two rows of counters; lengths fit in 32 bits as la × lb is bounded.
    std::vector<int32_t> previous(lb + 1, 0);
    std::vector<int32_t> current(lb + 1, 0);
    for (size_t i = 1; i <= la; ++i) {
        const char a = left[i - 1];
        for (size_t j = 1; j <= lb; ++j)
            current[j] = a == right[j - 1] ? previous[j - 1] + 1 : std::max(previous[j], current[j - 1]);
        std::swap(previous, current);
    }
    const int32_t common = previous[lb];
    return 2.0 * static_cast<double>(common) / static_cast<double>(la + lb);
}

double lineSimilarity(std::string_view left, std::string_view right) {
    return lineSimilarity(tokenizeLine(left, false), tokenizeLine(right, false), true);
}
