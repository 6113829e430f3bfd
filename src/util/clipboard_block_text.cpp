/*
 * Turns the raw bytes of a clipboard block into UTF-8. Both formats stop at the first zero or at
 * the block's end, and code page bytes take an extra step through UTF-16.
 */
#include "util/clipboard_block_text.h"

#include <climits>
#include <cstring>
#include <string_view>

#include "util/str.h"

namespace {

std::string from_code_page(std::string_view bytes, UINT codePage) {
    // The conversion counts in int, so longer input gives empty text instead of a wrapped length.
    if (bytes.empty() || bytes.size() > static_cast<size_t>(INT_MAX))
        return {};
    const int size = static_cast<int>(bytes.size());
    const int units = MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
    if (units <= 0)
        return {};
    std::wstring wide(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), size, wide.data(), units);
    return str::to_utf8(wide);
}

}  // namespace

std::string clipboard_block_text(const void* data, size_t bytes, ClipboardTextFormat format, UINT codePage) {
    if (data == nullptr || bytes == 0)
        return {};
    if (format == ClipboardTextFormat::Unicode) {
        // Copied unit by unit: a block need not be aligned for wchar_t.
        const size_t units = bytes / sizeof(wchar_t);
        std::wstring text;
        text.reserve(units);
        const auto* raw = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < units; ++i) {
            wchar_t unit = 0;
            std::memcpy(&unit, raw + i * sizeof(wchar_t), sizeof(wchar_t));
            if (unit == L'\0')
                break;
            text.push_back(unit);
        }
        return str::to_utf8(text);
    }
    const auto* chars = static_cast<const char*>(data);
    // The search is bounded by the block size, so a missing zero is harmless: "ab", zero, "x"
    // gives length 2, while "abx" without a zero gives 3.
    const void* zero = std::memchr(chars, 0, bytes);
    const size_t length = zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - chars) : bytes;
    return from_code_page(std::string_view(chars, length), codePage);
}
