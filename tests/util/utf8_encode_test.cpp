/*
 * Checks the encoding of single code points against a table holding the first and last value of
 * each UTF-8 length, one to four bytes, and values that have no encoding.
 */
#include "util/utf8_encode.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct EncodeCase {
    uint32_t codePoint;
    std::string expected;
};

class EncodeUtf8 : public testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeUtf8, GivesTheBytesAndZeroesTheRest) {
    const Utf8Bytes out = encodeUtf8(GetParam().codePoint);
    const std::string& expected = GetParam().expected;
    ASSERT_EQ(out.count, expected.size());
    // Runs over the whole array, not just count, so a stale byte after a short encoding fails too.
    for (size_t i = 0; i < out.bytes.size(); ++i)
        EXPECT_EQ(out.bytes[i], i < expected.size() ? static_cast<unsigned char>(expected[i]) : 0) << i;
}

// Surrogates and values above 0x10FFFF give U+FFFD, the bytes EF BF BD.
INSTANTIATE_TEST_SUITE_P(Table, EncodeUtf8, testing::Values(
    EncodeCase{0x0, std::string(1, '\0')},
    EncodeCase{0x7F, "\x7F"},
    EncodeCase{0x80, "\xC2\x80"},
    EncodeCase{0x7FF, "\xDF\xBF"},
    EncodeCase{0x800, "\xE0\xA0\x80"},
    EncodeCase{0xFFFF, "\xEF\xBF\xBF"},
    EncodeCase{0x10000, "\xF0\x90\x80\x80"},
    EncodeCase{0x10FFFF, "\xF4\x8F\xBF\xBF"},
    EncodeCase{0xD800, "\xEF\xBF\xBD"},
    EncodeCase{0xDFFF, "\xEF\xBF\xBD"},
    EncodeCase{0x110000, "\xEF\xBF\xBD"},
    EncodeCase{0xFFFFFFFF, "\xEF\xBF\xBD"}));

}  // namespace
