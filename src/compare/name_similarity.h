#pragma once
// How alike two file names are, for finding a file renamed within its folder:
// the names are scored as two lines of text (token overlap refined by a
// character comparison), and names that differ only in the value of their
// numbers (a numbered series: IMG_0001.JPG, IMG_1001.JPG) are never taken for
// one file.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One name prepared for scoring: its UTF-8 text (upper-cased when case is
// ignored) and its tokens.
struct RenameName {
    struct Token {
        uint64_t hash = 0;
        int32_t weight = 0;
    };

    std::string text;
    std::vector<Token> tokens;  // sorted by hash, distinct hashes
    int32_t totalWeight = 0;
};

RenameName prepareRenameName(std::wstring_view name, bool ignoreCase);

// Similarity in 0..1; 1 for names with identical token lists.
double nameSimilarity(const RenameName& left, const RenameName& right);

// The length of the longest common subsequence of the two texts' bytes.
size_t commonSubsequenceLength(std::string_view a, std::string_view b);

// True when both names split into the same runs of non-digits and digits, the
// non-digit runs are equal and at least one pair of digit runs differs in
// value ("photo_1" and "photo_01" hold one value; "IMG_0001" and "IMG_1001"
// do not).
bool differOnlyInNumbers(std::string_view left, std::string_view right);

// A name pair scoring at least this much (with the bonus for equal sizes) may
// be one renamed file.
inline constexpr double kRenameThreshold = 0.65;
inline constexpr double kSameSizeBonus = 0.2;

// The pair's rename score, or a negative value when the pair is no candidate.
double renameScore(const RenameName& left, const RenameName& right, bool sameSize);
