/*
 * Builds the text of a packed date and time by appending to one string. A day of 0 ends the work
 * before anything is written. Otherwise the date comes from a walk over the regional format,
 * letter by letter, and the clock text follows after a blank.
 */
#include "file/entry_date_text.h"

#include <fmt/format.h>

#include <string_view>

#include "util/str.h"

namespace {

// Lower-case 'y's right after position `from`, at most `limit`.
size_t followingYs(std::string_view format, size_t from, size_t limit) {
    size_t count = 0;
    while (count < limit && from + count < format.size() && format[from + count] == 'y')
        ++count;
    return count;
}

void appendDate(std::string& out, uint32_t date, std::string_view format) {
    // The day is the low byte, the month the next, and the third counts years from 1920:
    // 0x00690C1F is day 31, month 12, year 105 + 1920 = 2025.
    const unsigned day = date & 0xFF;
    const unsigned month = (date >> 8) & 0xFF;
    const unsigned year = ((date >> 16) & 0xFF) + 1920;
    bool dayDone = false;
    bool monthDone = false;
    bool yearDone = false;
    size_t i = 0;
    while (i < format.size()) {
        const char letter = str::lower_ascii(format[i]);
        if (letter == 'd' || letter == 'm') {
            ++i;
            if (i < format.size() && str::lower_ascii(format[i]) == letter)
                ++i;
            // A turn takes at most two letters, so dddd needs two turns; the flag keeps the second
            // from writing the day again.
            bool& done = letter == 'd' ? dayDone : monthDone;
            if (!done)
                out += fmt::format("{:02d}", letter == 'd' ? day : month);
            done = true;
        } else if (letter == 'y') {
            const size_t more = followingYs(format, i + 1, 3);
            i += 1 + more;
            if (more == 0 || yearDone)
                continue;
            yearDone = true;
            if (more == 3) {
                out += fmt::format("{:04d}", year);
            } else {
                const int shortYear = static_cast<int>(year) - 1900;
                if (shortYear >= 50 && shortYear <= 149)
                    out += fmt::format("{:02d}", shortYear % 100);
                else
                    out += "??";
            }
        } else {
            out += format[i];
            ++i;
        }
    }
}

void appendTime(std::string& out, uint32_t time, const LocaleSettings::Snapshot& snapshot) {
    // The hour is the top byte and the minute the next: 0x0E1E0000 is 14:30. The lower half is not
    // read.
    const unsigned hour = time >> 24;
    const unsigned minute = (time >> 16) & 0xFF;
    if (snapshot.use24Hour == 1) {
        if (snapshot.leadingZero != 0)
            out += fmt::format("{:02d}{}{:02d}", hour, snapshot.timeSeparator, minute);
        else
            out += fmt::format("{:2d}{}{:02d}", hour, snapshot.timeSeparator, minute);
        return;
    }
    // Hour 0 shows as 12 and hour 13 as 1; am or pm still goes by the unchanged hour, so 12 is pm.
    unsigned shown = hour;
    if (shown == 0)
        shown = 12;
    else if (shown >= 13)
        shown -= 12;
    out += fmt::format("{:2d}{}{:02d} {}", shown, snapshot.timeSeparator, minute,
                       hour < 12 ? snapshot.amText : snapshot.pmText);
}

}  // namespace

std::string formatPackedDateTime(uint32_t date, uint32_t time, const LocaleSettings::Snapshot& snapshot) {
    if ((date & 0xFF) == 0)
        return {};
    std::string out;
    appendDate(out, date, snapshot.shortDateFormat);
    out += ' ';
    appendTime(out, time, snapshot);
    return out;
}
