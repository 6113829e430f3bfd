/*
 * Creates fonts on first request and answers later requests with the same handle. The map owns the
 * fonts, so callers must not delete what they get.
 */
#include "gui/font_cache.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>

#include "gui/scoped_font.h"

namespace {

// "Consolas|-13|400|0|a": face, height, weight, italic, then "n" for the
// non-antialiased variant or "a".
std::wstring font_cache_key(const LOGFONTW& base, std::wstring_view face, bool nonAntialiased) {
    // Only these fields tell fonts apart: bases that differ in another one, such as lfWidth, share
    // the font made first.
    std::wstring key(face);
    key += L'|';
    key += std::to_wstring(base.lfHeight);
    key += L'|';
    key += std::to_wstring(base.lfWeight);
    key += L'|';
    key += std::to_wstring(static_cast<unsigned>(base.lfItalic));
    key += L'|';
    key += nonAntialiased ? L'n' : L'a';
    return key;
}

}  // namespace

HFONT font_cache_get(const LOGFONTW& base, std::wstring_view face, bool nonAntialiased) {
    // An empty entry remembers a face that could not be created.
    static std::map<std::wstring, std::optional<ScopedFont>> fonts;

    std::wstring key = font_cache_key(base, face, nonAntialiased);
    if (auto found = fonts.find(key); found != fonts.end())
        return found->second ? found->second->get() : nullptr;

    LOGFONTW font = base;
    // The face name holds LF_FACESIZE units with its null, so a longer face is cut to 31.
    const size_t length = std::min<size_t>(face.size(), LF_FACESIZE - 1);
    std::copy_n(face.data(), length, font.lfFaceName);
    font.lfFaceName[length] = L'\0';
    // The base's character set and pitch belong to its own face and could make GDI choose a
    // different font than the one named.
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfPitchAndFamily = 0;
    if (nonAntialiased)
        font.lfQuality = NONANTIALIASED_QUALITY;

    std::optional<ScopedFont>& entry = fonts[std::move(key)];
    if (HFONT handle = CreateFontIndirectW(&font))
        entry.emplace(handle);
    return entry ? entry->get() : nullptr;
}
