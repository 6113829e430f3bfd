#include "report/report_time.h"

#include <windows.h>

#include <ctime>

namespace {

// Longest text a time pattern may give.
constexpr size_t kMaxTimeText = 63;
constexpr int kTmYearBase = 1900;

// The system's clock rather than the C library's: the C library reads its
// own TZ rules, which need not agree with the system's time zone.
std::tm to_tm(const SYSTEMTIME& time) {
    std::tm result{};
    result.tm_year = time.wYear - kTmYearBase;
    result.tm_mon = time.wMonth - 1;
    result.tm_mday = time.wDay;
    result.tm_hour = time.wHour;
    result.tm_min = time.wMinute;
    result.tm_sec = time.wSecond;
    result.tm_wday = time.wDayOfWeek;
    result.tm_isdst = -1;
    return result;
}

std::string format_time(const SYSTEMTIME& time, const char* pattern) {
    const std::tm when = to_tm(time);
    char buffer[kMaxTimeText + 1] = {};
    const size_t length = std::strftime(buffer, sizeof buffer, pattern, &when);
    return std::string(buffer, length);
}

}  // namespace

namespace report {

std::string local_time_text(const char* pattern) {
    SYSTEMTIME local{};
    GetLocalTime(&local);
    return format_time(local, pattern);
}

std::string utc_time_text() {
    SYSTEMTIME utc{};
    GetSystemTime(&utc);
    return format_time(utc, "%Y-%m-%dT%H:%M:%SZ");
}

}  // namespace report
