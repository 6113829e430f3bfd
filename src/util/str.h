#pragma once
// Small string helpers shared by the whole program. Text is UTF-8 in byte
// strings; UTF-16 only at the wide Windows functions.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace str {

// Invalid UTF-8 bytes become U+FFFD.
std::wstring to_utf16(std::string_view text);
// Text in the given code page (CP_ACP, CP_UTF8 ...) as UTF-16.
std::wstring widen(std::string_view text, unsigned codePage);
std::string to_utf8(std::wstring_view text);
std::string path_to_utf8(const std::filesystem::path& path);

// The bit that tells an ASCII lower-case letter from its capital.
inline constexpr unsigned char ascii_case_bit = 0x20;

// ASCII letters folded to lower case; every other byte unchanged.
constexpr char lower_ascii(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte | ascii_case_bit : byte);
}
// 'A'..'Z' and 'a'..'z', the letters of a drive.
constexpr bool is_ascii_letter(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);
bool equals_ignoring_ascii_case(std::wstring_view a, std::wstring_view b);
// Equal as Windows compares file names: code unit by code unit, each folded
// to upper case by the system's table (CompareStringOrdinal ignoring case).
bool equals_as_file_names(std::wstring_view a, std::wstring_view b);

void to_upper_ascii(std::string& text);
void upper_ascii_copy(std::string& out, std::string_view text);
// Bytes 'a'..'z' lose the case bit; every other byte, 0x80 and above included, is copied unchanged.
void copy_upper_ascii(char* target, const char* source, size_t count);

// True for every byte that starts a UTF-8 character (all but 0x80..0xBF).
constexpr bool starts_utf8_char(unsigned char byte) {
    return (byte & 0xC0) != 0x80;
}
size_t utf8_char_count(std::string_view text);

// A file may hold NUL bytes, and its lines keep them; the window, the
// clipboard and a web page cannot show one and show this in its place.
inline constexpr char shown_nul = '?';
constexpr char shown_byte(char c) {
    return c == '\0' ? shown_nul : c;
}

// Tabs reach the next multiple of tabSize, counting UTF-8 characters; a line
// feed starts a new line.
std::string expand_tabs(std::string_view text, int tabSize);

// Appends text fitted to exactly `width` characters: padded with blanks, or
// cut with ".." on the side away from the alignment.
void append_fitted(std::string& out, std::string_view text, size_t width, bool rightAligned);

}  // namespace str
