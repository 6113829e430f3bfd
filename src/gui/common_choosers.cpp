/*
 * Sends colour and font dialog requests to an installed replacement, or to the Windows dialog when
 * there is none. Each replacement lives in a function-local static shared by the call and its
 * setter, so it stays in force until the next set.
 */
#include "gui/common_choosers.h"

#include <utility>

namespace win {
namespace {

ColorChooser& color_chooser() {
    static ColorChooser chooser;
    return chooser;
}

FontChooser& font_chooser() {
    static FontChooser chooser;
    return chooser;
}

}  // namespace

BOOL choose_color(CHOOSECOLORA& request) {
    if (const ColorChooser& replacement = color_chooser())
        return replacement(request);
    return ChooseColorA(&request);
}

BOOL choose_font(CHOOSEFONTA& request) {
    if (const FontChooser& replacement = font_chooser())
        return replacement(request);
    return ChooseFontA(&request);
}

ColorChooser set_color_chooser(ColorChooser chooser) {
    return std::exchange(color_chooser(), std::move(chooser));
}

FontChooser set_font_chooser(FontChooser chooser) {
    return std::exchange(font_chooser(), std::move(chooser));
}

}  // namespace win
