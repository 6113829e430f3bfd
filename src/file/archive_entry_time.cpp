/*
 * Converts seconds since 1970 into either packed local date and time words or a UTC FILETIME
 * value. Both ways go through ticks of 100 ns counted from 1601, and both check the range before
 * multiplying, so the signed arithmetic cannot overflow.
 */
#include "file/archive_entry_time.h"

#include <windows.h>

#include "file/folder_entry.h"

namespace {
constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kNanosecondsPerTick = 100;
constexpr int64_t kNanosecondsPerSecond = 1000000000;
// The ticks between 1601-01-01 and 1970-01-01, which are 11644473600 seconds.
constexpr int64_t kUnixEpochTicks = 116444736000000000;
// 1601-01-01, where FILETIME begins, in seconds since 1970.
constexpr int64_t kEarliestSeconds = -kUnixEpochTicks / kTicksPerSecond;
constexpr unsigned kDosYearBase = 1980;
constexpr unsigned kLastDosYear = 2107;
// The largest time FILETIME arithmetic here takes without overflow.
constexpr int64_t kLatestSeconds = (INT64_MAX - kUnixEpochTicks) / kTicksPerSecond;
}  // namespace

std::optional<PackedEntryTime> packArchiveTime(int64_t unixSeconds) {
    if (unixSeconds <= 0 || unixSeconds > kLatestSeconds)
        return std::nullopt;
    const uint64_t ticks = static_cast<uint64_t>(unixSeconds * kTicksPerSecond + kUnixEpochTicks);
    FILETIME utc{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME utcParts{};
    SYSTEMTIME localParts{};
    FILETIME local{};
    WORD dosDate = 0;
    WORD dosTime = 0;
    // The time zone step works on calendar parts, so it applies the daylight saving rule of the
    // date being converted, not the one in force now.
    if (!FileTimeToSystemTime(&utc, &utcParts) || !SystemTimeToTzSpecificLocalTime(nullptr, &utcParts, &localParts) ||
        !SystemTimeToFileTime(&localParts, &local) || !FileTimeToDosDateTime(&local, &dosDate, &dosTime))
        return std::nullopt;
    if (localParts.wYear < kDosYearBase || localParts.wYear > kLastDosYear)
        return std::nullopt;
    // A DOS date holds the day in bits 0-4, the month in bits 5-8 and the years since 1980 above
    // them: 0x5821 gives day 1, month 1 and 1980 + 44 = 2024.
    const unsigned day = dosDate & 0x1F;
    const unsigned month = (dosDate >> 5) & 0x0F;
    const unsigned year = kDosYearBase + (dosDate >> 9);
    if (day == 0 || month == 0)
        return std::nullopt;
    // DOS time counts seconds in pairs, so 29 stands for 58 and the result is even.
    const unsigned twoSeconds = dosTime & 0x1F;
    const unsigned minute = (dosTime >> 5) & 0x3F;
    const unsigned hour = dosTime >> 11;
    return PackedEntryTime{packTimeWord(hour, minute, 2 * twoSeconds), packDateWord(year, month, day)};
}

std::optional<uint64_t> archiveFileTime(int64_t unixSeconds, int64_t nanoseconds) {
    // The latest second itself is refused here, unlike in packArchiveTime, to leave room for the
    // fraction added below.
    if (unixSeconds < kEarliestSeconds || unixSeconds >= kLatestSeconds || nanoseconds < 0 ||
        nanoseconds >= kNanosecondsPerSecond)
        return std::nullopt;
    // A fraction of a tick is dropped: 150 ns adds one tick.
    return static_cast<uint64_t>(unixSeconds * kTicksPerSecond + kUnixEpochTicks + nanoseconds / kNanosecondsPerTick);
}
