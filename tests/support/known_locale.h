#pragma once
// Puts regional settings with known formats in place (ISO dates, comma
// thousands and point decimal separator, leading zero) and the previous ones back, so that
// expected cells do not depend on the machine's region.
#include <memory>
#include <string>

#include "util/locale_settings.h"

namespace testing_support {

class KnownLocale {
public:
    KnownLocale() : KnownLocale(",", ".") {}
    // The same with other number separators.
    KnownLocale(std::string thousandsSeparator, std::string decimalSeparator)
        : previous_(LocaleSettings::current()) {
        auto snapshot = std::make_shared<LocaleSettings::Snapshot>();
        snapshot->shortDateFormat = "yyyy-MM-dd";
        snapshot->thousandsSeparator = std::move(thousandsSeparator);
        snapshot->decimalSeparator = std::move(decimalSeparator);
        snapshot->leadingZero = 1;
        LocaleSettings::replace(snapshot);
    }
    ~KnownLocale() { LocaleSettings::replace(previous_); }
    KnownLocale(const KnownLocale&) = delete;
    KnownLocale& operator=(const KnownLocale&) = delete;

private:
    LocaleSettings::SnapshotPtr previous_;
};

}  // namespace testing_support
