/*
 * Formats numbers for a crash report in a stack array and hands each to the output in a single
 * write.
 */
#include "util/crash_output.h"

namespace logging {

namespace {

// The digits of a 64-bit number in any base from 10 up.
constexpr int kMaxDigits = 20;

// Digits fill the array from its end, lowest first, and zero still yields one digit. For 0x1234 at
// width 16, four digits and then twelve zeros are placed.
void put_digits(CrashOutput& out, uint64_t value, unsigned base, const char* digits, int minWidth) {
    char text[kMaxDigits];
    int at = kMaxDigits;
    do {
        text[--at] = digits[value % base];
        value /= base;
    } while (value != 0 && at > 0);
    while (kMaxDigits - at < minWidth && at > 0)
        text[--at] = '0';
    out.write(std::string_view(text + at, static_cast<size_t>(kMaxDigits - at)));
}

}  // namespace

void put_hex(CrashOutput& out, uint64_t value) {
    put_digits(out, value, 16, "0123456789abcdef", 1);
}

void put_hex_padded(CrashOutput& out, uint64_t value, int digits) {
    put_digits(out, value, 16, "0123456789ABCDEF", digits);
}

void put_decimal(CrashOutput& out, uint64_t value) {
    put_digits(out, value, 10, "0123456789", 1);
}

}  // namespace logging
