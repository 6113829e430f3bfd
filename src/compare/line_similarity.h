#pragma once
// How alike two lines of text are, from 0 (nothing shared) to 1 (the same
// tokens): the share of token weight both lines hold, refined by a character
// comparison where that is cheap. Changed lines are paired by it, and it
// scores any two short texts, such as file names.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One line prepared for scoring.
struct TokenRecord {
    struct Token {
        uint64_t hash = 0;
        int32_t weight = 0;
    };
    // Sorted by hash, each hash once.
    std::vector<Token> tokens;
    int32_t totalWeight = 0;
    // The line as scored (upper-cased when case is ignored).
    std::string text;
};

// A token's weight is its length up to this, so that one long word cannot
// outweigh the rest of a line.
inline constexpr int32_t kTokenWeightCap = 8;
// Byte pairs above which the character comparison is not made.
inline constexpr int64_t kLcsCellLimit = 65'536;
// Below this blend of token score and length ratio the character comparison
// cannot lift a pair far enough to matter, so it is skipped.
inline constexpr double kLcsWorthScore = 0.4;

// Splits `text` at blanks and tabs into runs of letters and digits and runs of
// other characters (bytes of 0x80 and above are other characters). Each
// token is hashed with XXH3-64.
TokenRecord tokenizeLine(std::string_view text, bool upperCase);

// Similarity of two prepared lines in 0..1; with `useLcs` a pair close enough
// in tokens and length also gets the character comparison. When `lcsCells` is
// given, the byte pairs the character comparison examined are added to it.
double lineSimilarity(const TokenRecord& left, const TokenRecord& right, bool useLcs, int64_t* lcsCells = nullptr);

// The summed smaller weight of the tokens both lines hold.
int64_t commonWeight(const TokenRecord& left, const TokenRecord& right);
// lineSimilarity of two lines whose common weight is already known, for a
// caller that finds common weights for many pairs at once.
double similarityOfCommonWeight(const TokenRecord& left, const TokenRecord& right, int64_t common, bool useLcs,
                                int64_t* lcsCells = nullptr);

// 2 × longest common byte subsequence / total length; 1 for two empty texts,
// 0 when one is empty, -1 when the texts hold more than kLcsCellLimit byte
// pairs.
double lcsSimilarity(std::string_view left, std::string_view right);

// Similarity of two texts as given (case counts), with the character
// comparison: what a caller scoring a few short texts, such as file names,
// wants.
double lineSimilarity(std::string_view left, std::string_view right);
