#pragma once
// The settings a comparison view lays out and paints with. They refer into
// whatever record keeps them, so a change shows at the next layout or paint.
#include <windows.h>

struct ColorScheme;
struct CompareSettings;

struct ViewSettings {
    // The view's commands change its flags.
    CompareSettings& compare;
    const ColorScheme& palette;
    // The text font of the screen.
    const LOGFONTA& font;
};
