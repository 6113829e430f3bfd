/*
 * Formats numbers under a thousands separator that each case plants in the process-wide locale
 * snapshot. The formatter is given only the value, so the fixture has to replace the snapshot
 * before the test body runs and put the old one back afterwards.
 */
#include "util/grouped_number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "util/locale_settings.h"

namespace {

struct GroupedCase {
    uint64_t value;
    const char* separator;
    const char* text;
};

// Puts a snapshot with the case's separator in place and the previous one back.
class GroupedNumber : public testing::TestWithParam<GroupedCase> {
protected:
    void SetUp() override {
        // Taken before the replacement, or TearDown would have nothing to restore and the case's
        // separator would leak into later tests.
        previous_ = LocaleSettings::current();
        auto snapshot = std::make_shared<LocaleSettings::Snapshot>();
        snapshot->thousandsSeparator = GetParam().separator;
        LocaleSettings::replace(snapshot);
    }
    void TearDown() override { LocaleSettings::replace(previous_); }

    LocaleSettings::SnapshotPtr previous_;
};

TEST_P(GroupedNumber, InsertsTheCurrentSeparatorBeforeEveryGroupOfThree) {
    EXPECT_EQ(formatGroupedNumber(GetParam().value), GetParam().text);
}

// The largest 64-bit value has 20 digits: a leading group of two and six groups of three.
INSTANTIATE_TEST_SUITE_P(Table, GroupedNumber, testing::Values(
    GroupedCase{0, ",", "0"},
    GroupedCase{999, ",", "999"},
    GroupedCase{1000, ",", "1,000"},
    GroupedCase{1234567, ",", "1,234,567"},
    GroupedCase{100000, ".", "100.000"},
    GroupedCase{18446744073709551615ull, ",", "18,446,744,073,709,551,615"},
    // No-break space (two UTF-8 bytes), a three-byte narrow no-break space, several characters.
    GroupedCase{1234567, "\xC2\xA0", "1\xC2\xA0" "234\xC2\xA0" "567"},
    GroupedCase{12345, "\xE2\x80\xAF", "12\xE2\x80\xAF" "345"},
    GroupedCase{9876543210ull, "::", "9::876::543::210"},
    GroupedCase{1234567, "", "1234567"}));

}  // namespace
