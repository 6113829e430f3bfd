#pragma once
// The date and time text of a folder entry from its packed words.
#include <cstdint>
#include <string>

#include "util/locale_settings.h"

// Short date by the regional format (day, month and year written once each),
// a blank, then hours and minutes by the regional clock. Empty when the
// date's day is 0.
std::string formatPackedDateTime(uint32_t date, uint32_t time, const LocaleSettings::Snapshot& snapshot);
