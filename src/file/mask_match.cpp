/*
 * Tests a path's UTF-8 text against masks split at ';' and stripped of blanks, stopping at the
 * first that matches. Each mask is matched by a loop that remembers only the latest '*' to go back
 * to, so it needs no recursion. Empty pieces, as in "a;;b", are skipped, and an empty list matches
 * nothing.
 */
#include "file/mask_match.h"

#include <algorithm>
#include <string>

#include "util/str.h"

namespace {

size_t utf8Length(char lead) {
    const auto byte = static_cast<unsigned char>(lead);
    if ((byte & 0xE0) == 0xC0)
        return 2;
    if ((byte & 0xF0) == 0xE0)
        return 3;
    if ((byte & 0xF8) == 0xF0)
        return 4;
    return 1;
}

bool matchesMask(std::string_view mask, std::string_view text) {
    size_t m = 0;
    size_t t = 0;
    size_t afterStar = std::string_view::npos;
    size_t starText = 0;
    while (t < text.size()) {
        // Tested before the literal case, so that a '*' in the text cannot use up the mask's '*'
        // as a plain character.
        if (m < mask.size() && mask[m] == '*') {
            afterStar = ++m;
            starText = t;
        } else if (m < mask.size() && mask[m] == '?') {
            // A lead byte cut off at the end may promise more bytes than are left; the minimum
            // keeps t within the text.
            t += std::min(utf8Length(text[t]), text.size() - t);
            ++m;
        } else if (m < mask.size() && str::lower_ascii(mask[m]) == str::lower_ascii(text[t])) {
            ++m;
            ++t;
        } else if (afterStar != std::string_view::npos) {
            // The latest '*' takes one more byte and the mask after it starts again: "*ab" on
            // "aab" fails at byte 1, then matches from there.
            m = afterStar;
            t = ++starText;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

std::string_view trimBlanks(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

bool matchesAnyMask(std::string_view masks, const std::filesystem::path& path) {
    const std::string text = str::path_to_utf8(path);
    size_t start = 0;
    while (start < masks.size()) {
        size_t end = masks.find(';', start);
        if (end == std::string_view::npos)
            end = masks.size();
        const std::string_view mask = trimBlanks(masks.substr(start, end - start));
        start = end + 1;
        if (mask.empty())
            continue;
        if (mask == "*.*" || matchesMask(mask, text))
            return true;
    }
    return false;
}
