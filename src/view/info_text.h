#pragma once
// The short facts a view shows about a file: sizes, encodings, line ends and
// "n/total" positions, with the regional separators of the moment.
#include <cstdint>
#include <string>

// Below 1024 bytes plain "n B"; above, KB to TB with one decimal under 10
// and grouped whole numbers from 10 on.
std::string formatSize(uint64_t bytes);

// The encoding kinds of a loaded text file.
namespace text_encoding {
inline constexpr int32_t Ansi = 1;
inline constexpr int32_t Utf8 = 2;
inline constexpr int32_t Utf16Le = 3;
inline constexpr int32_t Utf16Be = 4;
}  // namespace text_encoding

// "Raw" for any kind not read as text; the byte-order mark shows only on UTF-8.
std::string encodingText(int32_t kind, bool bom);

// The line ends seen in a text file.
namespace line_end_seen {
inline constexpr uint8_t CarriageReturn = 0x1;
inline constexpr uint8_t LineFeed = 0x2;
inline constexpr uint8_t DoubleCarriageReturn = 0x4;  // CR CR LF
}  // namespace line_end_seen

// Empty when no line end was seen.
std::string lineEndText(uint8_t flags);

// "-" for a value below 0, else the grouped value; then "/" and the grouped
// count when the count is above 0.
std::string countPair(int64_t value, int64_t count);
