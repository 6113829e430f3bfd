#pragma once
// A stand-in for GetGlyphIndicesW: the test says which characters each face
// has, so fallback does not depend on the fonts of the machine (Wine maps
// every face to the few fonts it finds).
#include <windows.h>

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gui/font_fallback.h"

class FakeGlyphLookup {
public:
    FakeGlyphLookup() {
        previous_ = set_glyph_lookup([this](HDC dc, const wchar_t* text, int count, WORD* indices) {
            return lookup(dc, text, count, indices);
        });
    }
    ~FakeGlyphLookup() { set_glyph_lookup(std::move(previous_)); }
    FakeGlyphLookup(const FakeGlyphLookup&) = delete;
    FakeGlyphLookup& operator=(const FakeGlyphLookup&) = delete;

    // The face has a glyph (with this index) for each of the characters. Every
    // face has the ASCII characters.
    void give(const std::wstring& face, std::wstring_view characters, WORD index = 0x100) {
        for (wchar_t unit : characters)
            faces_[face][unit] = index;
    }
    // Lookups in this face fail as a whole (GDI_ERROR).
    void failIn(const std::wstring& face) { failing_.push_back(face); }

    // Every lookup of a single unit: the face it was made in and the unit.
    const std::vector<std::pair<std::wstring, wchar_t>>& probes() const { return probes_; }
    void clearProbes() { probes_.clear(); }

    static std::wstring selected_face(HDC dc) {
        LOGFONTW font{};
        GetObjectW(GetCurrentObject(dc, OBJ_FONT), sizeof(font), &font);
        return font.lfFaceName;
    }

private:
    DWORD lookup(HDC dc, const wchar_t* text, int count, WORD* indices) {
        const std::wstring face = selected_face(dc);
        if (count == 1)
            probes_.emplace_back(face, text[0]);
        for (const std::wstring& failing : failing_) {
            if (failing == face)
                return GDI_ERROR;
        }
        const auto glyphs = faces_.find(face);
        for (int i = 0; i < count; ++i) {
            indices[i] = 0xFFFF;
            if (text[i] < 0x80) {
                indices[i] = static_cast<WORD>(text[i]);
            } else if (glyphs != faces_.end()) {
                if (auto found = glyphs->second.find(text[i]); found != glyphs->second.end())
                    indices[i] = found->second;
            }
        }
        return static_cast<DWORD>(count);
    }

    GlyphLookup previous_;
    std::map<std::wstring, std::map<wchar_t, WORD>> faces_;
    std::vector<std::wstring> failing_;
    std::vector<std::pair<std::wstring, wchar_t>> probes_;
};
