#pragma once
// Characters the current font has no glyph for are drawn with the first of a
// few fallback faces that has one. This finds the missing glyphs, the face
// for each of them and the runs of text that share a face.
#include <windows.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "util/surrogates.h"

inline constexpr std::array<std::wstring_view, 7> font_fallback_faces = {
    L"Consolas", L"Cascadia Mono", L"Lucida Sans Unicode", L"Segoe UI Symbol",
    L"Segoe UI", L"MS Gothic",     L"Malgun Gothic",
};
// Every surrogate pair the primary font lacks goes to "Segoe UI Symbol".
inline constexpr int font_fallback_surrogate_face = 3;
inline constexpr int font_fallback_primary = -1;

// GetGlyphIndicesW with GGI_MARK_NONEXISTING_GLYPHS for the font selected into
// the device context. Tests replace it, since which glyphs a face has depends
// on the fonts installed.
using GlyphLookup = std::function<DWORD(HDC dc, const wchar_t* text, int count, WORD* indices)>;
// Returns the previous lookup; an empty one restores GetGlyphIndicesW.
GlyphLookup set_glyph_lookup(GlyphLookup lookup);
DWORD lookup_glyph_indices(HDC dc, const wchar_t* text, int count, WORD* indices);

// One mark per code unit (1 = no glyph in the selected font), or an empty
// vector when every glyph is there. Only units from 0x80 up can be missing.
std::vector<uint8_t> find_missing_glyphs(HDC dc, const wchar_t* text, int count, const TEXTMETRICW& metrics);

// Index into font_fallback_faces of the first face with a glyph for the unit,
// or -1. Remembered per primary face name and unit for the process's life.
int font_fallback_index(HDC dc, const LOGFONTW& primary, wchar_t unit);

struct FontRun {
    int start = 0;   // UTF-16 units
    int length = 0;  // UTF-16 units; a surrogate pair counts 2
    int face = font_fallback_primary;

    friend bool operator==(const FontRun&, const FontRun&) = default;
};

// The runs of the first `count` units: the primary font where nothing is
// missing, otherwise the fallback face of each character.
std::vector<FontRun> font_fallback_runs(HDC dc, const LOGFONTW& primary, const wchar_t* text, int count,
                                        const std::vector<uint8_t>& missing);

// How fallback runs are laid out for a primary font.
struct FallbackStyle {
    int cellWidth = 0;            // one character of a fixed-pitch font
    bool variablePitch = false;   // fallback runs take their own width
    bool nonAntialiased = false;  // a raster font: fallback faces drawn without smoothing
};
FallbackStyle fallback_style(const TEXTMETRICW& metrics, int averageCharWidth);

// Characters in units [start, start + length): a surrogate pair counts one.
int count_characters(const wchar_t* text, int start, int length);
