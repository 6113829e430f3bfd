/*
 * Checks that AnsiDecoder turns bytes of a given code page into the same UTF-8 however the input
 * is cut. The helper feeds one decoder piece by piece and then finishes it, so a character begun
 * in one piece can be completed by the next. Table cases cover short inputs and leftover bytes,
 * and a last test a line over 1 MiB.
 */
#include "file/ansi_decoder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The pieces decoded one after the other, then the end of the line.
std::string decoded(uint32_t codePage, const std::vector<std::string>& pieces) {
    AnsiDecoder decoder(codePage);
    std::string out;
    for (const std::string& piece : pieces)
        decoder.decode(piece, out);
    // Until this call another piece could still complete a trailing lead byte; after it, "a\x82"
    // in 932 must read as those same two bytes.
    decoder.finish(out);
    return out;
}

// Each code page is named, not taken from the system: the cases hold for
// it whatever the system's is.
TEST(AnsiDecoder, CharactersBecomeUtf8AndAByteNoCharacterStartsStaysItself) {
    struct Case {
        const char* what;
        uint32_t codePage;
        std::vector<std::string> pieces;
        std::string utf8;
    };
    const Case cases[] = {
        {"Windows-1252 letters", 1252, {"caf\xE9"}, "caf\xC3\xA9"},
        {"the euro sign", 1252, {"\x80 \xE9"}, "\xE2\x82\xAC \xC3\xA9"},
        {"a NUL stays a NUL", 1252, {std::string("a\0\xE9", 3)}, std::string("a\0\xC3\xA9", 4)},
        {"pieces of one byte", 1252, {"\xE9", "", "\xE8"}, "\xC3\xA9\xC3\xA8"},
        {"a double-byte character", 932, {"\x82\xA0"}, "\xE3\x81\x82"},
        {"a double-byte character split between pieces", 932, {"a\x82", "\xA0" "b"}, "a\xE3\x81\x82" "b"},
        {"a lead byte that ends the line", 932, {"a\x82"}, "a\x82"},
        {"a lead byte before a byte that ends no character", 932, {"\x82 x"}, "\x82 x"},
        {"a trail byte alone is a character of its own", 932, {"\xB1"}, "\xEF\xBD\xB1"},
        {"UTF-8 split between pieces", CP_UTF8, {"\xE2\x82", "\xAC"}, "\xE2\x82\xAC"},
        {"UTF-8 cut off by the line's end", CP_UTF8, {"a\xE2\x82"}, "a\xE2\x82"},
        {"a byte UTF-8 never uses", CP_UTF8, {"a\xFF" "b"}, "a\xFF" "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A page the system lacks is passed over, so the other cases still run.
        if (!IsValidCodePage(c.codePage))
            continue;
        EXPECT_EQ(decoded(c.codePage, c.pieces), c.utf8);
    }
}

TEST(AnsiDecoder, ALongLineIsDecodedWholeWhereverItsPiecesEnd) {
    if (!IsValidCodePage(932))
        GTEST_SKIP() << "no code page 932 here";
    // Double-byte characters behind one ASCII byte, past a slice of 1 MiB.
    std::string line = "x";
    std::string expected = "x";
    // The "x" puts lead bytes at odd offsets, so the 1 MiB boundary splits a character: lead at
    // 1048575, trail at 1048576.
    for (int i = 0; i < (1 << 19) + 3; ++i) {
        line += "\x82\xA0";
        expected += "\xE3\x81\x82";
    }
    EXPECT_EQ(decoded(932, {line}), expected);
    std::vector<std::string> pieces;
    // With an odd length the cuts alternate: 4097 falls between characters, 8194 inside one.
    for (size_t at = 0; at < line.size(); at += 4097)
        pieces.push_back(line.substr(at, 4097));
    EXPECT_EQ(decoded(932, pieces), expected);
}

}  // namespace
