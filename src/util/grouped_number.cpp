/*
 * Writes a number in decimal with a separator between groups of three digits.
 */
#include "util/grouped_number.h"

#include "util/locale_settings.h"

std::string formatGroupedNumber(uint64_t value) {
    // Held for the call: another thread may replace the current snapshot.
    const LocaleSettings::SnapshotPtr locale = LocaleSettings::current();
    return formatGroupedNumber(value, locale->thousandsSeparator);
}

std::string formatGroupedNumber(uint64_t value, std::string_view separator) {
    const std::string digits = std::to_string(value);
    std::string result;
    result.reserve(digits.size() + digits.size() / 3 * separator.size());
    for (size_t i = 0; i < digits.size(); ++i) {
        // Groups are counted from the right: 1234567 gets separators before indexes 1 and 4, where
        // six and three digits remain. Index 0 is excluded so that 123456 gets no leading
        // separator.
        if (i != 0 && (digits.size() - i) % 3 == 0)
            result += separator;
        result += digits[i];
    }
    return result;
}
