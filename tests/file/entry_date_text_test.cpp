/*
 * Checks how a packed date and time become display text under given regional settings. A table
 * drives formatPackedDateTime with hand-made settings snapshots, so those results do not depend on
 * the machine's own settings. Separate tests cover the time separator and an entry that formats
 * its own stamp, once from the shared current settings and once from a snapshot passed in.
 */
#include "file/entry_date_text.h"

#include <gtest/gtest.h>

#include <string>

#include "file/folder_entry.h"

namespace {

// With leadingZero at 0 the hour is padded with a space, not a zero. That is why expected texts
// such as "09.03.2024  7:05" have two spaces: one parts date and time, the other fills the hour.
LocaleSettings::Snapshot clock24(const char* dateFormat, int leadingZero = 0) {
    LocaleSettings::Snapshot s;
    s.use24Hour = 1;
    s.leadingZero = leadingZero;
    s.shortDateFormat = dateFormat;
    return s;
}

LocaleSettings::Snapshot clock12(const char* dateFormat) {
    LocaleSettings::Snapshot s = clock24(dateFormat);
    s.use24Hour = 0;
    s.amText = "AM";
    s.pmText = "PM";
    return s;
}

struct DateTextCase {
    const char* name;
    LocaleSettings::Snapshot snapshot;
    uint32_t date;
    uint32_t time;
    const char* expected;
};

class EntryDateText : public testing::TestWithParam<DateTextCase> {};

TEST_P(EntryDateText, FollowsTheRegionalFormats) {
    const DateTextCase& c = GetParam();
    EXPECT_EQ(formatPackedDateTime(c.date, c.time, c.snapshot), c.expected);
}

// The 59 seconds must not show or round the minute up: the text stays at 7:05.
constexpr uint32_t kDate = packDateWord(2024, 3, 9);
constexpr uint32_t kTime = packTimeWord(7, 5, 59);

INSTANTIATE_TEST_SUITE_P(Table, EntryDateText, testing::Values(
    DateTextCase{"german", clock24("dd.MM.yyyy"), kDate, kTime, "09.03.2024  7:05"},
    DateTextCase{"leading_zero", clock24("dd.MM.yyyy", 1), kDate, kTime, "09.03.2024 07:05"},
    DateTextCase{"iso_upper_case_letters", clock24("yyyy-MM-DD"), kDate, packTimeWord(23, 59, 0),
                 "2024-03-09 23:59"},
    DateTextCase{"single_letters", clock24("d/m/yy"), kDate, kTime, "09/03/24  7:05"},
    DateTextCase{"day_and_month_written_once", clock24("dd.MM.yyyy (dd MM)"), kDate, kTime,
                 "09.03.2024 ( )  7:05"},
    DateTextCase{"longer_runs_write_nothing_more", clock24("dddd MMM yyyyy"), kDate, kTime,
                 "09 03 2024  7:05"},
    DateTextCase{"single_y_writes_nothing", clock24("dd.y.MM"), kDate, kTime, "09..03  7:05"},
    DateTextCase{"three_letter_year_is_short", clock24("yyy"), kDate, kTime, "24  7:05"},
    DateTextCase{"short_year_1950", clock24("yy"), packDateWord(1950, 1, 1), kTime, "50  7:05"},
    DateTextCase{"short_year_2049", clock24("yy"), packDateWord(2049, 1, 1), kTime, "49  7:05"},
    DateTextCase{"short_year_2050_unknown", clock24("dd.MM.yy"), packDateWord(2050, 6, 1), kTime,
                 "01.06.??  7:05"},
    DateTextCase{"long_year_2050", clock24("dd.MM.yyyy"), packDateWord(2050, 6, 1), kTime, "01.06.2050  7:05"},
    DateTextCase{"short_year_1949_unknown", clock24("yy"), packDateWord(1949, 12, 31), kTime, "??  7:05"},
    DateTextCase{"no_date_no_text", clock24("dd.MM.yyyy"), packDateWord(2024, 3, 0), kTime, ""},
    DateTextCase{"twelve_hour_midnight", clock12("M/d/yyyy"), kDate, packTimeWord(0, 5, 0),
                 "03/09/2024 12:05 AM"},
    DateTextCase{"twelve_hour_noon", clock12("M/d/yyyy"), kDate, packTimeWord(12, 30, 0),
                 "03/09/2024 12:30 PM"},
    DateTextCase{"twelve_hour_afternoon", clock12("M/d/yyyy"), kDate, packTimeWord(13, 5, 0),
                 "03/09/2024  1:05 PM"},
    DateTextCase{"twelve_hour_morning", clock12("M/d/yyyy"), kDate, packTimeWord(11, 59, 0),
                 "03/09/2024 11:59 AM"}),
    [](const testing::TestParamInfo<DateTextCase>& info) { return std::string(info.param.name); });

TEST(EntryDateText, TimeSeparatorComesFromTheSnapshot) {
    LocaleSettings::Snapshot s = clock24("dd.MM.yyyy", 1);
    s.timeSeparator = '.';
    EXPECT_EQ(formatPackedDateTime(kDate, kTime, s), "09.03.2024 07.05");
}

TEST(EntryDateText, EntryTextUsesTheCurrentRegionalSettings) {
    const LocaleSettings::SnapshotPtr previous = LocaleSettings::current();
    // Replaces settings shared by the whole process, so the old snapshot is put back before the
    // checks, and the text is taken in between.
    LocaleSettings::replace(std::make_shared<LocaleSettings::Snapshot>(clock12("yyyy/MM/dd")));
    const FF entry(0, kTime, kDate, 0, L"a", 0, 0);
    const std::string text = entry.dateTimeText();
    LocaleSettings::replace(previous);
    EXPECT_EQ(text, "2024/03/09  7:05 AM");
    EXPECT_EQ(entry.formatDateTime(clock24("dd.MM.yyyy", 1)), "09.03.2024 07:05");
}

}  // namespace
