#pragma once
// Fonts made from a base font with another face, created once per face,
// size, weight, slant and quality and kept until the process ends.
#include <windows.h>

#include <string_view>

// The base font with its face replaced; null when the font cannot be created
// (such a face is not tried again). UI thread only.
HFONT font_cache_get(const LOGFONTW& base, std::wstring_view face, bool nonAntialiased);
