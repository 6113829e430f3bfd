// Fallback runs depend on which glyphs each face has; the fake lookup decides
// that, so these tests mean the same on Windows and under Wine.
#include <windows.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "gui/fake_glyph_lookup.h"
#include "gui/font_cache.h"
#include "gui/font_fallback.h"
#include "gui/gdi_handles.h"

// Outside the unnamed namespace, where GoogleTest's printer finds it.
void PrintTo(const FontRun& run, std::ostream* out) {
    *out << "{" << run.start << ", " << run.length << ", face " << run.face << "}";
}

namespace {

// A negative height asks GDI for a character height instead of a cell height, so -13 means glyphs
// of 13 logical units without internal leading.
LOGFONTW font_description(const wchar_t* face, LONG height = -13) {
    LOGFONTW font{};
    font.lfHeight = height;
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    // At most 31 units are copied into the zeroed structure, so a longer face name is cut but
    // still ends in a null.
    wcsncpy(font.lfFaceName, face, LF_FACESIZE - 1);
    return font;
}

// A memory device context with a primary font of the given face selected.
class PrimaryFont {
public:
    // Members are initialised in the order they are declared, not as listed here: description must
    // stay ahead of font_, which is created from it, and selection_ must come last because it
    // takes both handles. Destruction runs the other way, so selection_ goes before the font and
    // the device context it was given.
    explicit PrimaryFont(const wchar_t* face, LONG height = -13)
        : description(font_description(face, height)),
          dc_(CreateCompatibleDC(nullptr)),
          font_(CreateFontIndirectW(&description)),
          selection_(dc_.get(), font_.get()) {}

    HDC dc() const { return dc_.get(); }
    HFONT font() const { return font_.get(); }

    // Goes through both stages of fallback: the units without a glyph in the selected font are
    // marked first, then the marks decide where the text splits. A negative count takes the whole
    // text; a smaller one can end in the middle of a surrogate pair.
    std::vector<FontRun> runs(const std::wstring& text, int count = -1) {
        if (count < 0)
            count = static_cast<int>(text.size());
        // Only the TrueType bit is set, so glyph indices are not taken for a raster font's default
        // character.
        TEXTMETRICW metrics{};
        metrics.tmPitchAndFamily = TMPF_TRUETYPE;
        const std::vector<uint8_t> missing = find_missing_glyphs(dc(), text.c_str(), count, metrics);
        return font_fallback_runs(dc(), description, text.c_str(), count, missing);
    }

    LOGFONTW description;

private:
    MemoryDc dc_;
    FontHandle font_;
    SelectedObject selection_;
};

// --- missing glyphs --------------------------------------------------------

struct MissingCase {
    const char* name;
    std::wstring text;
    bool trueType;
    bool lookupFails;
    // One byte for each unit, 1 where the glyph is missing; empty when nothing is missing, not a
    // row of zeros.
    std::vector<uint8_t> expected;
};

class MissingGlyphs : public testing::TestWithParam<MissingCase> {};

TEST_P(MissingGlyphs, MarksUnitsWithoutAGlyph) {
    const MissingCase& c = GetParam();
    FakeGlyphLookup fake;
    fake.give(L"Missing Face", L"\u00E9");
    fake.give(L"Missing Face", L"\u00F1", 0x85);  // a raster font's default character
    // The face still has its glyphs in the fake, but the lookup returns GDI_ERROR before it writes
    // any index.
    if (c.lookupFails)
        fake.failIn(L"Missing Face");
    PrimaryFont primary(L"Missing Face");
    TEXTMETRICW metrics{};
    metrics.tmPitchAndFamily = c.trueType ? (TMPF_TRUETYPE | TMPF_VECTOR) : 0;

    EXPECT_EQ(find_missing_glyphs(primary.dc(), c.text.c_str(), static_cast<int>(c.text.size()), metrics),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MissingGlyphs,
    testing::Values(MissingCase{"AsciiNeverMissing", L"abc", true, false, {}},
                    MissingCase{"AllPresentGivesNoMarks", L"a\u00E9", true, false, {}},
                    MissingCase{"AbsentGlyphMarked", L"a\u03A9b", true, false, {0, 1, 0}},
                    MissingCase{"RasterDefaultCharacterIsMissing", L"a\u00F1", false, false, {0, 1}},
                    MissingCase{"TrueTypeIndexInThatRangeIsAGlyph", L"a\u00F1", true, false, {}},
                    MissingCase{"FailedLookupMarksAllButAscii", L"a\u00E9", true, true, {0, 1}}),
    [](const testing::TestParamInfo<MissingCase>& info) { return std::string(info.param.name); });

// --- fallback face of one character ------------------------------------------

TEST(FontFallbackIndex, TakesTheFirstFaceInOrderThatHasTheGlyph) {
    FakeGlyphLookup fake;
    fake.give(L"Segoe UI", L"\u03A9");
    fake.give(L"Lucida Sans Unicode", L"\u03A9");
    // A face whose lookup fails is passed over like one without the glyph, and the search goes on
    // to the next.
    fake.failIn(L"Consolas");
    PrimaryFont primary(L"Order Face");

    EXPECT_EQ(font_fallback_index(primary.dc(), primary.description, L'\u03A9'), 2);
    // Consolas is listed although it failed, since the fake records a probe before it fails. Segoe
    // UI has the glyph too but comes later in the order, so it is not asked.
    const std::vector<std::pair<std::wstring, wchar_t>> expected = {
        {L"Consolas", L'\u03A9'}, {L"Cascadia Mono", L'\u03A9'}, {L"Lucida Sans Unicode", L'\u03A9'}};
    EXPECT_EQ(fake.probes(), expected);
    // Probing leaves the primary font selected.
    EXPECT_EQ(GetCurrentObject(primary.dc(), OBJ_FONT), primary.font());
}

// The search gives up only after one probe in each fallback face.
TEST(FontFallbackIndex, NoFaceWithTheGlyphGivesMinusOne) {
    FakeGlyphLookup fake;
    PrimaryFont primary(L"Nowhere Face");
    EXPECT_EQ(font_fallback_index(primary.dc(), primary.description, L'\u2603'), -1);
    EXPECT_EQ(fake.probes().size(), font_fallback_faces.size());
}

TEST(FontFallbackIndex, ProbesACharacterOncePerFaceWhateverItsSize) {
    FakeGlyphLookup fake;
    fake.give(L"MS Gothic", L"\u4E2D");
    PrimaryFont small(L"Sizes Face", -13);
    PrimaryFont large(L"Sizes Face", -20);

    EXPECT_EQ(font_fallback_index(small.dc(), small.description, L'\u4E2D'), 5);
    // Taken after the first size has been resolved; the same character at height -20 must add no
    // probe, so the answer found for one size serves the other.
    const size_t probes = fake.probes().size();
    EXPECT_EQ(font_fallback_index(large.dc(), large.description, L'\u4E2D'), 5);
    EXPECT_EQ(fake.probes().size(), probes);

    // The fallback font itself exists once per size.
    const HFONT smallGothic = font_cache_get(small.description, L"MS Gothic", false);
    const HFONT largeGothic = font_cache_get(large.description, L"MS Gothic", false);
    ASSERT_NE(smallGothic, nullptr);
    EXPECT_NE(smallGothic, largeGothic);
    EXPECT_EQ(font_cache_get(small.description, L"MS Gothic", false), smallGothic);
}

// --- runs ------------------------------------------------------------------

struct RunsCase {
    const char* name;
    std::wstring text;
    int count;  // -1: the whole text
    // Each run is start, length and face, where the face is an index into font_fallback_faces, or
    // -1 for the primary font.
    std::vector<FontRun> expected;
};

class FallbackRuns : public testing::TestWithParam<RunsCase> {};

TEST_P(FallbackRuns, SplitTextByFace) {
    const RunsCase& c = GetParam();
    FakeGlyphLookup fake;
    fake.give(L"Lucida Sans Unicode", L"\u03A9\u00E9");
    fake.give(L"MS Gothic", L"\u4E2D");
    PrimaryFont primary(L"Runs Face");
    EXPECT_EQ(primary.runs(c.text, c.count), c.expected);
}

// In "a\U0001F600b" the pair takes units 1 and 2, so "b" starts at 3. With a count of 2 only its
// first half is left; no face has that, so it joins "a" in one primary run, {0, 2, -1}. The
// snowman likewise does not split its text, because a missing character without a fallback face
// stays in the run around it.
INSTANTIATE_TEST_SUITE_P(
    Cases, FallbackRuns,
    testing::Values(
        RunsCase{"NothingMissingIsOnePrimaryRun", L"abc", -1, {{0, 3, -1}}},
        RunsCase{"MissingCharacterGetsItsFace", L"a\u03A9b", -1, {{0, 1, -1}, {1, 1, 2}, {2, 1, -1}}},
        RunsCase{"NeighboursOfOneFaceShareARun", L"\u03A9\u00E9x", -1, {{0, 2, 2}, {2, 1, -1}}},
        RunsCase{"NeighboursOfTwoFacesSplit", L"\u03A9\u4E2D", -1, {{0, 1, 2}, {1, 1, 5}}},
        RunsCase{"SurrogatePairIsOneCharacterOfTwoUnits", L"a\U0001F600b", -1, {{0, 1, -1}, {1, 2, 3}, {3, 1, -1}}},
        RunsCase{"CharacterNoFaceHasStaysWithThePrimary", L"a\u2603b", -1, {{0, 3, -1}}},
        RunsCase{"PairCutByTheCountIsASingleUnit", L"a\U0001F600", 2, {{0, 2, -1}}}),
    [](const testing::TestParamInfo<RunsCase>& info) { return std::string(info.param.name); });

// Two pairs make four units and share one run. The fake records single-unit lookups only, so the
// lookup of the whole text in the primary font does not count as a probe.
TEST(FallbackRunsOfPairs, GoToSegoeUiSymbolWithoutProbing) {
    FakeGlyphLookup fake;
    PrimaryFont primary(L"Pairs Face");
    const std::wstring text = L"\U0001F600\U0001F680";
    const std::vector<FontRun> expected = {{0, 4, font_fallback_surrogate_face}};
    EXPECT_EQ(primary.runs(text), expected);
    EXPECT_TRUE(fake.probes().empty());
    EXPECT_EQ(font_fallback_faces[font_fallback_surrogate_face], L"Segoe UI Symbol");
}

// --- layout style of fallback runs ------------------------------------------

struct StyleCase {
    const char* name;
    LONG averageWidth;
    BYTE pitchAndFamily;
    FallbackStyle expected;
};

class FallbackStyles : public testing::TestWithParam<StyleCase> {};

TEST_P(FallbackStyles, FollowTheFontMetrics) {
    const StyleCase& c = GetParam();
    TEXTMETRICW metrics{};
    metrics.tmAveCharWidth = c.averageWidth;
    metrics.tmPitchAndFamily = c.pitchAndFamily;
    // The 7 is the target's cell width, used only when the font reports an average width of zero.
    const FallbackStyle style = fallback_style(metrics, 7);
    EXPECT_EQ(style.cellWidth, c.expected.cellWidth);
    EXPECT_EQ(style.variablePitch, c.expected.variablePitch);
    EXPECT_EQ(style.nonAntialiased, c.expected.nonAntialiased);
}

// TMPF_FIXED_PITCH set means variable pitch.
INSTANTIATE_TEST_SUITE_P(
    Cases, FallbackStyles,
    testing::Values(StyleCase{"TrueTypeFixedPitch", 9, TMPF_TRUETYPE | TMPF_VECTOR, {9, false, false}},
                    StyleCase{"TrueTypeVariablePitch", 9, TMPF_TRUETYPE | TMPF_FIXED_PITCH, {9, true, false}},
                    StyleCase{"RasterFont", 8, 0, {8, false, true}},
                    StyleCase{"NoAverageWidthTakesTheTargets", 0, TMPF_TRUETYPE, {7, false, false}}),
    [](const testing::TestParamInfo<StyleCase>& info) { return std::string(info.param.name); });

// --- font cache --------------------------------------------------------------

TEST(FontCache, KeepsOneFontPerFaceSizeAndQuality) {
    LOGFONTW base = font_description(L"Cache Base", -15);
    const HFONT font = font_cache_get(base, L"Consolas", false);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font_cache_get(base, L"Consolas", false), font);
    EXPECT_NE(font_cache_get(base, L"Consolas", true), font);
    EXPECT_NE(font_cache_get(base, L"Segoe UI", false), font);
    // The weight tells cached fonts apart as well, not just face, height and quality.
    LOGFONTW bold = base;
    bold.lfWeight = FW_BOLD;
    EXPECT_NE(font_cache_get(bold, L"Consolas", false), font);
}

TEST(FontCache, ReplacesTheFaceAndLetsTheFontMapperChooseTheCharset) {
    // Charset, pitch and quality start from values other than the defaults, so the checks can tell
    // a field that was replaced from one that was kept.
    LOGFONTW base = font_description(L"Cache Source", -17);
    base.lfCharSet = ANSI_CHARSET;
    base.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    base.lfQuality = CLEARTYPE_QUALITY;

    // GetObjectW returns the description the font was created with, not the face GDI maps it to,
    // so this holds on machines without Malgun Gothic.
    LOGFONTW made{};
    ASSERT_NE(GetObjectW(font_cache_get(base, L"Malgun Gothic", false), sizeof(made), &made), 0);
    EXPECT_STREQ(made.lfFaceName, L"Malgun Gothic");
    EXPECT_EQ(made.lfHeight, -17);
    EXPECT_EQ(made.lfCharSet, DEFAULT_CHARSET);
    EXPECT_EQ(made.lfPitchAndFamily, 0);
    EXPECT_EQ(made.lfQuality, CLEARTYPE_QUALITY);

    ASSERT_NE(GetObjectW(font_cache_get(base, L"Malgun Gothic", true), sizeof(made), &made), 0);
    EXPECT_EQ(made.lfQuality, NONANTIALIASED_QUALITY);

    // 40 units exceed the 31 that fit beside the terminating null, so the name is expected to be
    // cut, not refused.
    const std::wstring longFace(40, L'F');
    ASSERT_NE(GetObjectW(font_cache_get(base, longFace, false), sizeof(made), &made), 0);
    EXPECT_EQ(std::wstring(made.lfFaceName), longFace.substr(0, LF_FACESIZE - 1));
}

}  // namespace
