#pragma once
// What a loaded text can address: line offsets are 32-bit and the line table's
// chunk index is 16 bits wide.
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace text_limits {
// Files of 2 GiB and more are refused; a stream stops past this many bytes.
constexpr int64_t MaxBytes = INT32_MAX;
// 65536 chunks of 512 lines.
constexpr int32_t MaxLines = 33'554'432;

inline std::string tooLargeText(std::string_view path) {
    return fmt::format("File too large to compare: {} (the limit is 2 GB)", path);
}
inline std::string tooManyLinesText(std::string_view path) {
    return fmt::format("File has too many lines to compare: {} (the limit is 33,554,432 lines)", path);
}
}  // namespace text_limits
