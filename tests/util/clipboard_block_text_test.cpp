// Clipboard blocks read within their own size: a block without a terminating
// zero must not be read past its end, and ANSI text comes through its code page.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "util/clipboard_block_text.h"

namespace {

constexpr UINT kWesternCodePage = 1252;

TEST(ClipboardBlockText, ReadsNoFurtherThanTheBlocksSize) {
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;  // followed by bytes that are not zero
        size_t size;
        ClipboardTextFormat format;
        std::string expected;
    };
    // UTF-16LE "abc" and "a", 0, "b".
    const std::vector<unsigned char> abc{'a', 0, 'b', 0, 'c', 0};
    const std::vector<unsigned char> zeroInside{'a', 0, 0, 0, 'b', 0};
    const Case cases[] = {
        {"unterminated in 6 bytes", abc, 6, ClipboardTextFormat::Unicode, "abc"},
        {"7 bytes: the odd byte is dropped", {'a', 0, 'b', 0, 'c', 0, 'd'}, 7, ClipboardTextFormat::Unicode, "abc"},
        {"a zero inside ends the text", zeroInside, 6, ClipboardTextFormat::Unicode, "a"},
        {"empty block", abc, 0, ClipboardTextFormat::Unicode, ""},
        {"ANSI cafe, unterminated", {'c', 'a', 'f', 0xE9}, 4, ClipboardTextFormat::Ansi, "caf\xC3\xA9"},
        {"ANSI with a zero inside", {'a', 'b', 0, 'c'}, 4, ClipboardTextFormat::Ansi, "ab"},
        {"ANSI empty block", {'a'}, 0, ClipboardTextFormat::Ansi, ""},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> block = c.bytes;
        block.resize(c.size);
        // What lies behind the block: never zero, so a read past it shows.
        block.insert(block.end(), 16, 'x');
        EXPECT_EQ(clipboard_block_text(block.data(), c.size, c.format, kWesternCodePage), c.expected) << c.name;
    }
}

TEST(ClipboardBlockText, ConvertsCjkUnicodeToUtf8) {
    const wchar_t text[] = L"\u691C\u7D22";
    EXPECT_EQ(clipboard_block_text(text, 4, ClipboardTextFormat::Unicode), "\xE6\xA4\x9C\xE7\xB4\xA2");
}

}  // namespace
