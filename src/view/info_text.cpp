/*
 * Builds short display strings; the encoding and line-end names are fixed, while sizes take their
 * separators from the current locale snapshot.
 */
#include "view/info_text.h"

#include <cmath>
#include <fmt/format.h>

#include "util/grouped_number.h"
#include "util/locale_settings.h"

namespace {

constexpr uint64_t BytesPerKilo = 1024;
constexpr double UnitStep = 1024.0;
// Values from here are shown in the next unit, so a KB value stays below 1024.
constexpr double NextUnitFrom = 1048576.0;
constexpr const char* Units[] = {"KB", "MB", "GB", "TB"};
constexpr int LargestUnit = 3;
// Below this a size keeps one decimal.
constexpr double OneDecimalBelow = 10.0;

}  // namespace

std::string formatSize(uint64_t bytes) {
    if (bytes < BytesPerKilo)
        return fmt::format("{} B", bytes);
    // Held for the call: another thread may publish a new snapshot meanwhile.
    const LocaleSettings::SnapshotPtr locale = LocaleSettings::current();
    double b = static_cast<double>(bytes);
    int unit = 0;
    // b stays a factor of 1024 above the value shown, so KB needs no turn of the loop: 5242880
    // bytes are divided once to 5120, and 5120 / 1024 gives 5.0 MB. At TB the loop stops and the
    // number just grows.
    while (b >= NextUnitFrom && unit < LargestUnit) {
        b /= UnitStep;
        ++unit;
    }
    const double v = b / UnitStep;
    if (v < OneDecimalBelow) {
        std::string text = fmt::format("{:.1f} {}", v, Units[unit]);
        // fmt writes a point here whatever the locale, so the regional separator is put in
        // afterwards.
        if (locale->decimalSeparator != ".") {
            const size_t dot = text.find('.');
            if (dot != std::string::npos)
                text.replace(dot, 1, locale->decimalSeparator);
        }
        return text;
    }
    // Rounds half up: 10.5 becomes 11.
    const auto whole = static_cast<uint64_t>(std::floor(v + 0.5));
    return fmt::format("{} {}", formatGroupedNumber(whole, locale->thousandsSeparator), Units[unit]);
}

std::string encodingText(int32_t kind, bool bom) {
    switch (kind) {
    case text_encoding::Ansi: return "ANSI";
    case text_encoding::Utf8: return bom ? "UTF-8+BOM" : "UTF-8";
    case text_encoding::Utf16Le: return "UTF-16 LE";
    case text_encoding::Utf16Be: return "UTF-16 BE";
    default: return "Raw";
    }
}

std::string lineEndText(uint8_t flags) {
    using namespace line_end_seen;
    // Wins over the single flags: 0x7 gives CRCRLF, not CRLF.
    if ((flags & DoubleCarriageReturn) != 0)
        return "CRCRLF";
    const bool cr = (flags & CarriageReturn) != 0;
    const bool lf = (flags & LineFeed) != 0;
    if (cr && lf)
        return "CRLF";
    if (cr)
        return "CR";
    if (lf)
        return "LF";
    return {};
}

std::string countPair(int64_t value, int64_t count) {
    // The sign is tested before the cast, which would turn a negative value into a huge unsigned
    // one. A value of -1 with a count of 20 gives "-/20"; with a count of 0 it gives "-".
    std::string text = value < 0 ? std::string("-") : formatGroupedNumber(static_cast<uint64_t>(value));
    if (count > 0) {
        text += '/';
        text += formatGroupedNumber(static_cast<uint64_t>(count));
    }
    return text;
}
