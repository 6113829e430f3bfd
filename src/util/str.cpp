/*
 * Converts text between UTF-8, other code pages and UTF-16, compares and folds case, and fits text
 * to a width counted in UTF-8 characters. The Windows conversions run twice, first to measure and
 * then to fill. The ASCII folding leaves bytes from 0x80 up alone, so multi-byte characters
 * survive it. Counting and cutting use the same test for a character's first byte, so
 * append_fitted cuts between characters.
 */
#include "util/str.h"

#include <windows.h>

#include <algorithm>
#include <climits>

#include "util/tab_expansion.h"

namespace str {

std::wstring to_utf16(std::string_view text) {
    return widen(text, CP_UTF8);
}

std::wstring widen(std::string_view text, unsigned codePage) {
    if (text.empty())
        return {};
    // The Windows call takes an int length, so at most INT_MAX bytes are converted. Passing the
    // length also keeps embedded NULs and leaves the terminator out of the count.
    const int inLength = static_cast<int>(std::min<size_t>(text.size(), INT_MAX));
    const int length = MultiByteToWideChar(codePage, 0, text.data(), inLength, nullptr, 0);
    std::wstring result(static_cast<size_t>(std::max(length, 0)), L'\0');
    if (length > 0)
        MultiByteToWideChar(codePage, 0, text.data(), inLength, result.data(), length);
    return result;
}

std::string to_utf8(std::wstring_view text) {
    if (text.empty())
        return {};
    const int inLength = static_cast<int>(std::min<size_t>(text.size(), INT_MAX));
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), inLength, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<size_t>(std::max(length, 0)), '\0');
    if (length > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), inLength, result.data(), length, nullptr, nullptr);
    return result;
}

std::string path_to_utf8(const std::filesystem::path& path) {
    return to_utf8(path.native());
}

void copy_upper_ascii(char* target, const char* source, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const auto byte = static_cast<unsigned char>(source[i]);
        // Clearing the bit turns 'a' (0x61) into 'A' (0x41). Each byte depends only on its own
        // source byte, so target and source may be the same buffer, as in to_upper_ascii.
        target[i] = static_cast<char>(byte >= 'a' && byte <= 'z' ? byte & ~ascii_case_bit : byte);
    }
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower_ascii(x) == lower_ascii(y); });
}

bool equals_ignoring_ascii_case(std::wstring_view a, std::wstring_view b) {
    const auto lower = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c | ascii_case_bit) : c; };
    // The size test comes first because std::equal reads as many units from b as a holds.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](wchar_t x, wchar_t y) { return lower(x) == lower(y); });
}

bool equals_as_file_names(std::wstring_view a, std::wstring_view b) {
    // The size limit keeps the casts to int from overflowing.
    return a.size() == b.size() && a.size() <= static_cast<size_t>(INT_MAX) &&
           CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
               CSTR_EQUAL;
}

void to_upper_ascii(std::string& text) {
    copy_upper_ascii(text.data(), text.data(), text.size());
}

void upper_ascii_copy(std::string& out, std::string_view text) {
    out.resize(text.size());
    copy_upper_ascii(out.data(), text.data(), text.size());
}

size_t utf8_char_count(std::string_view text) {
    return static_cast<size_t>(std::count_if(text.begin(), text.end(),
                                             [](char c) { return starts_utf8_char(static_cast<unsigned char>(c)); }));
}

std::string expand_tabs(std::string_view text, int tabSize) {
    std::string result;
    append_expanded_tabs(result, text, tabSize);
    return result;
}

namespace {

// Byte offset of the character with index `chars` (or the end).
size_t offset_of_char(std::string_view text, size_t chars) {
    // For "a", a two-byte character and "b", index 2 gives offset 3: the continuation byte at 2 is
    // passed over without being counted.
    size_t seen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (starts_utf8_char(static_cast<unsigned char>(text[i]))) {
            if (seen == chars)
                return i;
            ++seen;
        }
    }
    return text.size();
}

}  // namespace

void append_fitted(std::string& out, std::string_view text, size_t width, bool rightAligned) {
    const size_t n = utf8_char_count(text);
    // A width of 1 leaves room for one dot and a width of 0 for none, so kept below cannot go
    // under zero.
    const size_t dots = std::min<size_t>(width, 2);
    if (n <= width) {
        if (rightAligned)
            out.append(width - n, ' ');
        out.append(text);
        if (!rightAligned)
            out.append(width - n, ' ');
        return;
    }
    // "abcdef" at width 5 keeps 3 characters: "abc.." when left-aligned, "..def" when
    // right-aligned.
    const size_t kept = width - dots;
    if (rightAligned) {
        out.append(dots, '.');
        out.append(text.substr(offset_of_char(text, n - kept)));
    } else {
        out.append(text.substr(0, offset_of_char(text, kept)));
        out.append(dots, '.');
    }
}

}  // namespace str
