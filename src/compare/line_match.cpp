/*
 * Searches one line byte by byte, after turning its ASCII letters to upper case when case does not
 * count. The needle is not folded here: for such a search it must arrive in upper case, or its
 * lower-case letters match nothing. Folding changes no length, so offsets found in the folded copy
 * hold for the original text. Whole-word searches judge a hit by the bytes on either side of it.
 */
#include "compare/line_match.h"

#include <emmintrin.h>

#include <cstring>
#include <string>

namespace {

constexpr unsigned char kCaseBit = 'a' - 'A';
constexpr unsigned char kLetters = 'z' - 'a' + 1;
constexpr size_t kVectorBytes = sizeof(__m128i);

// Letters outside ASCII are left as they are: they compare byte for byte.
// Sixteen bytes at a time (every x64 processor has SSE2): a search folds
// every line it reads.
void foldInPlace(std::string& text) {
    char* bytes = text.data();
    const size_t size = text.size();
    // Compared as signed bytes, so bytes of 0x80 and up (negative) are no letters.
    const __m128i beforeA = _mm_set1_epi8('a' - 1);
    const __m128i afterZ = _mm_set1_epi8('z' + 1);
    const __m128i caseBit = _mm_set1_epi8(static_cast<char>(kCaseBit));
    size_t at = 0;
    for (; at + kVectorBytes <= size; at += kVectorBytes) {
        __m128i block;
        std::memcpy(&block, bytes + at, kVectorBytes);
        const __m128i lower = _mm_and_si128(_mm_cmpgt_epi8(block, beforeA), _mm_cmplt_epi8(block, afterZ));
        // lower is 0xFF in each lower-case byte and 0 elsewhere, so just those bytes get the case
        // bit flipped: 0x62 (b) becomes 0x42 (B).
        block = _mm_xor_si128(block, _mm_and_si128(lower, caseBit));
        std::memcpy(bytes + at, &block, kVectorBytes);
    }
    for (; at < size; ++at) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        // One comparison covers both ends: 'A' minus 'a' is -32, which wraps to 224 and is not
        // below 26.
        const bool lower = static_cast<unsigned char>(byte - 'a') < kLetters;
        bytes[at] = static_cast<char>(byte ^ (lower ? kCaseBit : 0));
    }
}

std::string foldedText(std::string_view text, bool caseSensitive) {
    std::string copy(text);
    if (!caseSensitive)
        foldInPlace(copy);
    return copy;
}

bool isWordByte(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool standsAlone(std::string_view text, size_t begin, size_t length) {
    size_t end = begin + length;
    if (begin > 0 && isWordByte(text[begin - 1]))
        return false;
    return end >= text.size() || !isWordByte(text[end]);
}

// The needle is not empty and the haystack already folded as the needle is.
bool occursIn(std::string_view haystack, std::string_view needle, bool wholeWord) {
    if (!wholeWord)
        return haystack.find(needle) != std::string_view::npos;
    // Goes on one byte after a rejected hit, as the next may overlap it: in "ba a a" the needle "a
    // a" fails at 1 behind the b and stands alone at 3.
    for (size_t at = haystack.find(needle); at != std::string_view::npos; at = haystack.find(needle, at + 1))
        if (standsAlone(haystack, at, needle.size()))
            return true;
    return false;
}

}  // namespace

bool lineContains(std::string_view text, std::string_view needle, bool caseSensitive, bool wholeWord) {
    if (needle.empty())
        return !wholeWord;
    if (caseSensitive)
        return occursIn(text, needle, wholeWord);
    std::string copy(text);
    return foldedLineContains(copy, needle, caseSensitive, wholeWord);
}

// Folds the caller's string itself, sparing the copy lineContains makes; the text stays folded
// afterwards unless caseSensitive is set or the needle is empty.
bool foldedLineContains(std::string& text, std::string_view needle, bool caseSensitive, bool wholeWord) {
    if (needle.empty())
        return !wholeWord;
    if (!caseSensitive)
        foldInPlace(text);
    return occursIn(text, needle, wholeWord);
}

std::vector<std::pair<size_t, size_t>> findAllInLine(std::string_view text, std::string_view needle, bool caseSensitive,
                                                     bool wholeWord) {
    std::vector<std::pair<size_t, size_t>> found;
    if (needle.empty())
        return found;
    std::string folded = foldedText(text, caseSensitive);
    std::string_view haystack(folded);
    size_t at = haystack.find(needle);
    while (at != std::string_view::npos) {
        if (!wholeWord || standsAlone(haystack, at, needle.size())) {
            found.emplace_back(at, at + needle.size());
            // Accepted hits do not overlap: "aa" in "aaaa" gives 0 to 2 and 2 to 4, ends
            // exclusive.
            at = haystack.find(needle, at + needle.size());
        } else {
            at = haystack.find(needle, at + 1);
        }
    }
    return found;
}
