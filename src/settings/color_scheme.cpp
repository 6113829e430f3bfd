/*
 * Fills, copies and derives the colours of a scheme, and converts single colours to and from text.
 * Each pair points to the scheme that holds it, so defaults and copies rebuild the pairs with the
 * target's own address. Both end by deriving the dim pair from the new backgrounds.
 */
#include "settings/color_scheme.h"

#include <fmt/format.h>

#include <algorithm>
#include <sstream>
#include <string>

ColorScheme& ColorScheme::setDefaults(ColorScheme& scheme) {
    scheme.filler = RGB(200, 200, 200);
    scheme.normal = {RGB(0, 0, 0), RGB(255, 255, 255), &scheme};
    scheme.difference = {RGB(0, 0, 0), RGB(255, 255, 0), &scheme};
    scheme.inlineDiff = {RGB(255, 0, 0), RGB(255, 255, 0), &scheme};
    scheme.modified = {RGB(0, 0, 0), RGB(0, 255, 255), &scheme};
    scheme.deriveDim();
    return scheme;
}

void ColorScheme::assign(const ColorScheme& other) {
    normal = {other.normal.text, other.normal.background, this};
    difference = {other.difference.text, other.difference.background, this};
    inlineDiff = {other.inlineDiff.text, other.inlineDiff.background, this};
    modified = {other.modified.text, other.modified.background, this};
    deriveDim();
}

// Must run again after the difference or normal background changes. The default yellow (255, 255,
// 0) gives a dim text of (153, 153, 0).
void ColorScheme::deriveDim() {
    // floor(c * 0.6) for every channel of the difference background.
    const auto dimmed = [](BYTE c) { return static_cast<BYTE>(c * 3 / 5); };
    const COLORREF source = difference.background;
    dim.text = RGB(dimmed(GetRValue(source)), dimmed(GetGValue(source)), dimmed(GetBValue(source)));
    dim.background = normal.background;
    dim.scheme = this;
}

// Values outside 0 to 255 are clamped, so "300 -5 20" gives (255, 0, 20); text after the third
// number is ignored.
COLORREF ColorScheme::parseColor(std::string_view text) {
    std::istringstream in{std::string(text)};
    int channels[3] = {};
    for (int& c : channels)
        if (!(in >> c))
            return RGB(0, 0, 0);
    const auto clamp = [](int c) { return static_cast<BYTE>(std::clamp(c, 0, 255)); };
    return RGB(clamp(channels[0]), clamp(channels[1]), clamp(channels[2]));
}

std::string ColorScheme::formatColor(COLORREF color) {
    return fmt::format("{} {} {}", GetRValue(color), GetGValue(color), GetBValue(color));
}
