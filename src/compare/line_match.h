#pragma once
// Finding a needle in one line's UTF-8 text. Case folding touches ASCII
// letters only; callers pass the needle already upper-cased for a
// case-insensitive search, so a search folds it once, not once per line.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Whether the needle occurs in the text; as a whole word it must not touch a
// letter, digit or underscore on either side. An empty needle matches any
// text, but never as a whole word.
bool lineContains(std::string_view text, std::string_view needle, bool caseSensitive, bool wholeWord);

// lineContains on a line the caller owns and no longer needs as it was: the
// text is folded where it lies (when the case is ignored), so a search over
// many rows copies none of them.
bool foldedLineContains(std::string& text, std::string_view needle, bool caseSensitive, bool wholeWord);

// The byte ranges [begin, end) of the non-overlapping occurrences, left to
// right; none for an empty needle.
std::vector<std::pair<size_t, size_t>> findAllInLine(std::string_view text, std::string_view needle, bool caseSensitive,
                                                     bool wholeWord);
