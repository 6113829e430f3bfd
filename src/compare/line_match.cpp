#include "compare/line_match.h"

#include <string>

namespace {

// Letters outside ASCII are left as they are: they compare byte for byte.
std::string foldedText(std::string_view text, bool caseSensitive) {
    std::string copy(text);
    if (!caseSensitive)
        for (char& c : copy)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - ('a' - 'A'));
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

}  // namespace

bool lineContains(std::string_view text, std::string_view needle, bool caseSensitive, bool wholeWord) {
    if (needle.empty())
        return !wholeWord;
    std::string folded = foldedText(text, caseSensitive);
    std::string_view haystack(folded);
    if (!wholeWord)
        return haystack.find(needle) != std::string_view::npos;
    for (size_t at = haystack.find(needle); at != std::string_view::npos; at = haystack.find(needle, at + 1))
        if (standsAlone(haystack, at, needle.size()))
            return true;
    return false;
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
            at = haystack.find(needle, at + needle.size());
        } else {
            at = haystack.find(needle, at + 1);
        }
    }
    return found;
}
