#pragma once
// The write time of an archive member: in the packed local time of folder
// entries, as the folder enumeration fills them, and as the FILETIME an
// extracted copy is given.
#include <cstdint>
#include <optional>

struct PackedEntryTime {
    uint32_t time = 0;
    uint32_t date = 0;
};

// Seconds since 1970 (UTC) in the current time zone. None for times at or
// before 1970 and outside the years a DOS date holds (1980-2107).
std::optional<PackedEntryTime> packArchiveTime(int64_t unixSeconds);

// Seconds since 1970 (UTC) and their nanoseconds as a FILETIME value (UTC).
// None before 1601, where FILETIME begins, or past what it holds.
std::optional<uint64_t> archiveFileTime(int64_t unixSeconds, int64_t nanoseconds);
