/*
 * Works out which font draws which part of a text. find_missing_glyphs() marks the units the
 * selected font lacks, and font_fallback_runs() turns those marks into runs, asking
 * font_fallback_index() for the face of a single unit. Both glyph checks go through one
 * replaceable lookup.
 */
#include "gui/font_fallback.h"

#include <map>
#include <string>
#include <utility>

#include "gui/font_cache.h"
#include "gui/gdi_handles.h"

namespace {

GlyphLookup& installed_lookup() {
    static GlyphLookup lookup;
    return lookup;
}

constexpr WORD no_glyph = 0xFFFF;

}  // namespace

GlyphLookup set_glyph_lookup(GlyphLookup lookup) {
    return std::exchange(installed_lookup(), std::move(lookup));
}

DWORD lookup_glyph_indices(HDC dc, const wchar_t* text, int count, WORD* indices) {
    if (const GlyphLookup& lookup = installed_lookup())
        return lookup(dc, text, count, indices);
    return GetGlyphIndicesW(dc, text, count, indices, GGI_MARK_NONEXISTING_GLYPHS);
}

std::vector<uint8_t> find_missing_glyphs(HDC dc, const wchar_t* text, int count, const TEXTMETRICW& metrics) {
    if (count <= 0)
        return {};
    std::vector<WORD> indices(static_cast<size_t>(count), 0);
    const bool failed = lookup_glyph_indices(dc, text, count, indices.data()) == GDI_ERROR;
    // A raster font answers with the default character's index in 0x80..0x9F
    // instead of marking the glyph as missing.
    const bool trueType = (metrics.tmPitchAndFamily & TMPF_TRUETYPE) != 0;

    std::vector<uint8_t> missing(static_cast<size_t>(count), 0);
    bool any = false;
    for (int i = 0; i < count; ++i) {
        // Units below 0x80 count as present even when the lookup failed; in that case all the
        // others are marked.
        if (text[i] < 0x80)
            continue;
        const WORD index = indices[static_cast<size_t>(i)];
        if (failed || index == no_glyph || (!trueType && index >= 0x80 && index <= 0x9F)) {
            missing[static_cast<size_t>(i)] = 1;
            any = true;
        }
    }
    // font_fallback_runs() takes units beyond the end of the vector as present, so an empty one
    // means the primary font throughout.
    if (!any)
        missing.clear();
    return missing;
}

// Tries the faces in order and remembers the outcome, -1 included. The key has no font size, and
// an answer once stored outlives a change of the lookup.
int font_fallback_index(HDC dc, const LOGFONTW& primary, wchar_t unit) {
    static std::map<std::pair<std::wstring, wchar_t>, int> known;

    std::pair<std::wstring, wchar_t> key{std::wstring(primary.lfFaceName), unit};
    if (auto found = known.find(key); found != known.end())
        return found->second;

    int result = -1;
    for (int face = 0; face < static_cast<int>(font_fallback_faces.size()); ++face) {
        HFONT font = font_cache_get(primary, font_fallback_faces[static_cast<size_t>(face)], false);
        if (font == nullptr)
            continue;
        WORD index = no_glyph;
        DWORD status;
        {
            // The lookup answers for the font selected into the device context, so each candidate
            // has to be selected first.
            SelectedObject selected(dc, font);
            status = lookup_glyph_indices(dc, &unit, 1, &index);
        }
        if (status != GDI_ERROR && index != no_glyph) {
            result = face;
            break;
        }
    }
    known.emplace(std::move(key), result);
    return result;
}

std::vector<FontRun> font_fallback_runs(HDC dc, const LOGFONTW& primary, const wchar_t* text, int count,
                                        const std::vector<uint8_t>& missing) {
    std::vector<FontRun> runs;
    for (int i = 0; i < count;) {
        // A high surrogate in the last counted unit has no partner here and is handled as a single
        // unit. For a pair, the mark of its first half decides for both.
        const bool pair = is_high_surrogate(text[i]) && i + 1 < count;
        const int units = pair ? 2 : 1;
        const bool isMissing = static_cast<size_t>(i) < missing.size() && missing[static_cast<size_t>(i)] != 0;
        int face = font_fallback_primary;
        // A unit that no fallback face has gets -1, the same value as the primary face, and so
        // joins a neighbouring primary run.
        if (isMissing)
            face = pair ? font_fallback_surrogate_face : font_fallback_index(dc, primary, text[i]);

        // Neighbours with the same face are merged: four units with faces -1, 5, 5, -1 give runs
        // of length 1, 2 and 1 starting at 0, 1 and 3.
        if (!runs.empty() && runs.back().face == face)
            runs.back().length += units;
        else
            runs.push_back(FontRun{i, units, face});
        i += units;
    }
    return runs;
}

FallbackStyle fallback_style(const TEXTMETRICW& metrics, int averageCharWidth) {
    FallbackStyle style;
    // A font that reports no average width takes the caller's, which keeps a zero cell width out
    // unless the caller passes one.
    style.cellWidth = metrics.tmAveCharWidth >= 1 ? metrics.tmAveCharWidth : averageCharWidth;
    // The bit is named for fixed pitch but is set for variable-pitch fonts.
    style.variablePitch = (metrics.tmPitchAndFamily & TMPF_FIXED_PITCH) != 0;
    style.nonAntialiased = (metrics.tmPitchAndFamily & TMPF_TRUETYPE) == 0;
    return style;
}

int count_characters(const wchar_t* text, int start, int length) {
    int characters = 0;
    const int end = start + length;
    for (int i = start; i < end; ++i) {
        // The low half is skipped only inside the range: a letter and a pair, three units, count
        // 2, and a range ending between the halves still counts the high one.
        if (is_high_surrogate(text[i]) && i + 1 < end)
            ++i;
        ++characters;
    }
    return characters;
}
