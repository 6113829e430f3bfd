#include "util/parse_decimal.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace {

struct DecimalCase {
    const char* text;
    std::optional<int64_t> value;
};

class ParseDecimal : public testing::TestWithParam<DecimalCase> {};

TEST_P(ParseDecimal, AcceptsOnlyPlainDecimalWithin64Bits) {
    EXPECT_EQ(str::parse_decimal(GetParam().text), GetParam().value) << '"' << GetParam().text << '"';
}

INSTANTIATE_TEST_SUITE_P(Table, ParseDecimal, testing::Values(
    DecimalCase{"0", 0},
    DecimalCase{"-0", 0},
    DecimalCase{"42", 42},
    DecimalCase{"-259", -259},
    DecimalCase{"0007", 7},
    DecimalCase{"00000000000000000000001", 1},   // leading zeros never overflow
    DecimalCase{"2147483648", 2147483648},       // beyond 32 bits is still a value
    DecimalCase{"9223372036854775807", std::numeric_limits<int64_t>::max()},
    DecimalCase{"-9223372036854775808", std::numeric_limits<int64_t>::min()},
    // Rejected: past 64 bits on either side, signs other than one leading '-',
    // blanks anywhere, other bytes, no digit at all.
    DecimalCase{"9223372036854775808", std::nullopt},
    DecimalCase{"-9223372036854775809", std::nullopt},
    DecimalCase{"18446744073709551616", std::nullopt},  // 2^64 wraps to 0 if unchecked
    DecimalCase{"99999999999999999999", std::nullopt},
    DecimalCase{"+1", std::nullopt},
    DecimalCase{"--1", std::nullopt},
    DecimalCase{"1-", std::nullopt},
    DecimalCase{" 5", std::nullopt},
    DecimalCase{"5 ", std::nullopt},
    DecimalCase{"1 2", std::nullopt},
    DecimalCase{"- 5", std::nullopt},
    DecimalCase{"1a", std::nullopt},
    DecimalCase{"abc", std::nullopt},
    DecimalCase{"\xEF\xBC\x91", std::nullopt},    // a full-width digit one
    DecimalCase{"-", std::nullopt},
    DecimalCase{"", std::nullopt}));

}  // namespace
