#pragma once
// Puts regional settings with known formats in place (ISO dates, comma
// thousands separator, leading zero) and the previous ones back, so that
// expected cells do not depend on the machine's region.
#include <memory>

#include "util/locale_settings.h"

namespace testing_support {

class KnownLocale {
public:
    KnownLocale() : previous_(LocaleSettings::current()) {
        auto snapshot = std::make_shared<LocaleSettings::Snapshot>();
        snapshot->shortDateFormat = "yyyy-MM-dd";
        snapshot->thousandsSeparator = ",";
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
