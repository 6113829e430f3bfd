// Drawing into a memory bitmap and reading the pixels back. Fallback glyphs
// come from a fake lookup: which faces have which characters differs between
// Windows and Wine, the layout rules do not.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gui/device_context.h"
#include "gui/fake_glyph_lookup.h"
#include "gui/font_cache.h"
#include "gui/gdi_handles.h"
#include "gui/scoped_font.h"
#include "util/windows_error.h"

namespace {

constexpr COLORREF white = RGB(255, 255, 255);
constexpr COLORREF black = RGB(0, 0, 0);

// A 32-bit top-down bitmap selected into a memory device context.
class Canvas {
public:
    // The memory device context starts with a bitmap of one pixel, so the real one must be
    // selected before the fill; otherwise the fill would miss it.
    Canvas(int width, int height, COLORREF fill = white)
        : width_(width), height_(height), dc_(CreateCompatibleDC(nullptr)) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        // A negative height puts the top row first in memory. With 32 bits per pixel rows have no
        // padding either, so pixel (x, y) is simply element y * width + x.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        bitmap_.reset(CreateDIBSection(dc_.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        // The pixel memory belongs to the bitmap, so this pointer is good only as long as bitmap_
        // lives.
        bits_ = static_cast<const uint32_t*>(bits);
        selection_ = SelectedObject(dc_.get(), bitmap_.get());
        BrushHandle brush(CreateSolidBrush(fill));
        const RECT all{0, 0, width, height};
        FillRect(dc_.get(), &all, brush.get());
    }

    HDC dc() const { return dc_.get(); }
    RECT all() const { return RECT{0, 0, width_, height_}; }

    // The point must lie inside the canvas; nothing checks it.
    COLORREF pixel(int x, int y) const {
        // GDI may hold drawing calls back in a batch, and reading the memory directly would then
        // show old pixels.
        GdiFlush();
        const uint32_t value = bits_[y * width_ + x];
        // Memory holds red in bits 16 to 23, while a COLORREF holds it in the lowest byte, so red
        // and blue change places: RGB(200, 0, 0) lies in memory as 0xC80000 and comes back as
        // 0x0000C8.
        return RGB((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
    }
    // The pixels of columns [x0, x1), row by row.
    std::vector<uint32_t> columns(int x0, int x1) const {
        GdiFlush();
        std::vector<uint32_t> out;
        for (int y = 0; y < height_; ++y) {
            // The top byte is no part of the colour and is masked out, so two drawings differ only
            // where their colours do. The values keep the memory's order of red and blue: compare
            // them with each other, not with a COLORREF.
            for (int x = x0; x < x1; ++x)
                out.push_back(bits_[y * width_ + x] & 0xFFFFFF);
        }
        return out;
    }
    bool contains(COLORREF colour) const {
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                if (pixel(x, y) == colour)
                    return true;
            }
        }
        return false;
    }
    // True if a pixel in columns [x0, x1), at any height, differs from the background. What was
    // drawn there, and in which colour, it does not tell.
    bool inkIn(int x0, int x1, COLORREF background = white) const {
        for (int y = 0; y < height_; ++y) {
            for (int x = x0; x < x1; ++x) {
                if (pixel(x, y) != background)
                    return true;
            }
        }
        return false;
    }

private:
    int width_;
    int height_;
    MemoryDc dc_;
    BitmapHandle bitmap_;
    // Declared after the device context and the bitmap, so it is destroyed before them: a bitmap
    // cannot be deleted while it is selected.
    SelectedObject selection_;
    const uint32_t* bits_ = nullptr;
};

// Crisp pixels make drawings comparable.
FontHandle fixed_pitch_font(int height = -16) {
    // Without smoothing a glyph's pixels have the text colour or are left alone, with no blends at
    // the edges. The negative height asks for the size of the characters, not of the whole cell
    // with its internal leading.
    return FontHandle(CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                  OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY,
                                  FIXED_PITCH | FF_MODERN, L"Courier New"));
}

// "Ŵ", missing from the primary face and found in "Segoe UI" only.
const char* const w_circumflex = "\xC5\xB4";
void give_fallback_glyphs(FakeGlyphLookup& fake) {
    // The same character as w_circumflex: the bytes C5 B4 decode to 5 * 64 + 0x34 = 0x174.
    fake.give(L"Segoe UI", L"\u0174");
}

TEST(DeviceContextText, EmptyTextMeasuresZeroAndDrawnOpaqueFillsTheClip) {
    Canvas canvas(60, 40);
    DeviceContext dc(canvas.dc());
    EXPECT_EQ(dc.textWidth(""), 0);

    dc.setBackgroundColor(RGB(200, 0, 0));
    // Right and bottom of the clip are exclusive: column 29 and row 19 are the last ones filled,
    // column 30 and row 20 stay white.
    dc.drawText(10, 10, RECT{10, 10, 30, 20}, "", true);
    EXPECT_EQ(canvas.pixel(10, 10), RGB(200, 0, 0));
    EXPECT_EQ(canvas.pixel(29, 19), RGB(200, 0, 0));
    EXPECT_EQ(canvas.pixel(30, 15), white);
    EXPECT_EQ(canvas.pixel(15, 20), white);
    EXPECT_EQ(canvas.pixel(9, 15), white);
}

// Runs with a text the primary face covers and with one that needs a fallback glyph in its middle,
// as every part of a mixed text must leave the background alone.
class TransparentText : public testing::TestWithParam<std::string> {};

TEST_P(TransparentText, LeavesTheBackgroundAndRestoresTheMode) {
    FakeGlyphLookup fake;
    give_fallback_glyphs(fake);
    Canvas canvas(200, 30);
    FontHandle font = fixed_pitch_font();
    SelectedObject selected(canvas.dc(), font.get());
    DeviceContext dc(canvas.dc());
    // The opposite of what the drawing needs, so the call has to change the mode and then put it
    // back.
    SetBkMode(canvas.dc(), OPAQUE);
    dc.setBackgroundColor(RGB(200, 0, 0));
    dc.setTextColor(black);

    dc.drawText(2, 2, canvas.all(), GetParam(), false);

    EXPECT_EQ(GetBkMode(canvas.dc()), OPAQUE);
    // Without ink the next check would pass on an empty canvas.
    EXPECT_TRUE(canvas.inkIn(0, 200));
    EXPECT_FALSE(canvas.contains(RGB(200, 0, 0)))
        << "background colour painted behind transparent text";
}

INSTANTIATE_TEST_SUITE_P(Texts, TransparentText,
                         testing::Values(std::string("abc"), std::string("ab") + w_circumflex + "cd"));

TEST(DeviceContextText, DrawsAtMost2048UnitsButMeasuresAll) {
    Canvas probe(10, 10);
    FontHandle font = fixed_pitch_font(-8);
    int cell;
    {
        SelectedObject selected(probe.dc(), font.get());
        DeviceContext dc(probe.dc());
        // In a fixed-pitch font one width serves for every character, so character n covers
        // columns n * cell up to (n + 1) * cell.
        cell = dc.textWidth("X");
        ASSERT_GT(cell, 0);
        EXPECT_EQ(dc.textWidth(std::string(3000, 'X')), 3000 * cell);
    }

    // Wide enough for all 3000 characters, so that a missing one was left out by the cap and not
    // cut off at the canvas edge.
    Canvas canvas(3000 * cell + 10, 12);
    SelectedObject selected(canvas.dc(), font.get());
    DeviceContext dc(canvas.dc());
    dc.setTextColor(black);
    dc.drawText(0, 0, canvas.all(), std::string(3000, 'X'), false);
    // The last character drawn has index 2047; from column 2048 * cell on the canvas must stay
    // blank.
    EXPECT_TRUE(canvas.inkIn(2047 * cell, 2048 * cell));
    EXPECT_FALSE(canvas.inkIn(2048 * cell, 3000 * cell + 10));
}

struct CapCase {
    const char* name;
    std::wstring text;
    // Counted in UTF-16 units, not characters.
    int expected;
};

class DrawnLength : public testing::TestWithParam<CapCase> {};

TEST_P(DrawnLength, CapsWithoutCuttingAPair) {
    EXPECT_EQ(drawn_length(GetParam().text), GetParam().expected);
}

// The index must be below the size. A high surrogate placed here is followed by an ordinary "x",
// so the cases expect the cut to depend on the surrogate alone, whatever comes after it.
std::wstring with_unit_at(size_t size, size_t index, wchar_t unit) {
    std::wstring text(size, L'x');
    text[index] = unit;
    return text;
}

// The cap allows units 0 to 2047. A high surrogate at 2047 would lose its second half, so the
// length drops to 2047. At 2046 its second half still fits as unit 2047, and all 2048 are kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, DrawnLength,
    testing::Values(CapCase{"ShortTextWhole", L"abc", 3},
                    CapCase{"ExactlyTheCap", std::wstring(2048, L'x'), 2048},
                    CapCase{"LongTextCapped", std::wstring(3000, L'x'), 2048},
                    CapCase{"HighSurrogateAtTheCapStaysOut", with_unit_at(3000, 2047, L'\xD83D'), 2047},
                    CapCase{"PairEndingAtTheCapIsKept", with_unit_at(3000, 2046, L'\xD83D'), 2048}),
    [](const testing::TestParamInfo<CapCase>& info) { return std::string(info.param.name); });

TEST(FixedPitchText, FallbackCharactersTakeOneCellEach) {
    FakeGlyphLookup fake;
    give_fallback_glyphs(fake);
    FontHandle font = fixed_pitch_font();
    Canvas canvas(300, 30);
    SelectedObject selected(canvas.dc(), font.get());
    TEXTMETRICW metrics{};
    GetTextMetricsW(canvas.dc(), &metrics);
    // The flag means the reverse of its name: it is set for fonts of variable pitch.
    if ((metrics.tmPitchAndFamily & TMPF_FIXED_PITCH) != 0)
        GTEST_SKIP() << "no fixed-pitch font on this system";
    DeviceContext dc(canvas.dc());
    const int cell = metrics.tmAveCharWidth;
    // The grid below is counted in average widths, which tells something only if each character
    // really advances by that much.
    if (dc.textWidth("x") != cell)
        GTEST_SKIP() << "the font's average width is not its advance";

    // Only a fallback glyph wider than a cell shows whether the grid holds.
    LOGFONTW primary{};
    // The description of the primary font, so that the fallback face is made to match it and its
    // natural width can be compared with the cell.
    GetObjectW(font.get(), sizeof(primary), &primary);
    SIZE natural{};
    {
        // Selected in a scope of its own: the widths measured further down must come from the
        // primary font again.
        SelectedObject fallback(canvas.dc(), font_cache_get(primary, L"Segoe UI", false));
        GetTextExtentPoint32W(canvas.dc(), L"\u0174", 1, &natural);
    }
    if (natural.cx == cell)
        GTEST_SKIP() << "the fallback glyph is exactly one cell wide here";

    // Two fallback glyphs in a row show a drift that one might hide. With a cell of 10 and a glyph
    // 15 wide, the second must start at 3 * 10 = 30; advancing by the natural width would put it
    // at 35.
    const std::string text = std::string("ab") + w_circumflex + w_circumflex + "cd";
    EXPECT_EQ(dc.textWidth(text), 6 * cell);
    dc.setTextColor(black);
    dc.drawText(0, 0, canvas.all(), text, false);

    // The same as its two halves drawn on the grid: the second fallback
    // glyph starts the fourth cell, "c" and "d" the fifth and sixth.
    Canvas halves(300, 30);
    SelectedObject halvesFont(halves.dc(), font.get());
    DeviceContext halvesDc(halves.dc());
    halvesDc.setTextColor(black);
    halvesDc.drawText(0, 0, halves.all(), std::string("ab") + w_circumflex, false);
    halvesDc.drawText(3 * cell, 0, halves.all(), std::string(w_circumflex) + "cd", false);
    // The sixth cell holds the "d". Were it empty, two drawings that both lost their end would
    // still compare equal.
    ASSERT_TRUE(halves.inkIn(5 * cell, 6 * cell));
    EXPECT_EQ(canvas.columns(0, 300), halves.columns(0, 300));
}

class RightAlignedText : public testing::TestWithParam<std::string> {};

// Draws a text right-aligned at column 250, and once more left-aligned from 250 less its width;
// the pixels must be the same. This is hardest for the mixed text: parts drawn one by one, each
// ending at 250, would lie on top of each other.
TEST_P(RightAlignedText, EndsAtTheReferencePoint) {
    FakeGlyphLookup fake;
    give_fallback_glyphs(fake);
    FontHandle font = fixed_pitch_font();

    Canvas right(300, 30);
    SelectedObject rightFont(right.dc(), font.get());
    DeviceContext rightDc(right.dc());
    rightDc.setTextColor(black);
    SetTextAlign(right.dc(), TA_RIGHT | TA_TOP);
    rightDc.drawText(250, 2, right.all(), GetParam(), false);
    // The caller's alignment must still be set after the call, even if the drawing needed another
    // one meanwhile.
    EXPECT_EQ(GetTextAlign(right.dc()), static_cast<UINT>(TA_RIGHT | TA_TOP));

    Canvas left(300, 30);
    SelectedObject leftFont(left.dc(), font.get());
    DeviceContext leftDc(left.dc());
    leftDc.setTextColor(black);
    // This canvas keeps the default alignment, left and top. Five cells of 10 would start at 250 -
    // 50 = 200.
    leftDc.drawText(250 - leftDc.textWidth(GetParam()), 2, left.all(), GetParam(), false);

    ASSERT_TRUE(left.inkIn(0, 300));
    EXPECT_EQ(right.columns(0, 300), left.columns(0, 300));
}

INSTANTIATE_TEST_SUITE_P(Texts, RightAlignedText,
                         testing::Values(std::string("abcd"), std::string("ab") + w_circumflex + "cd"));

TEST(DeviceContextText, FailedCallsThrowTheWindowsError) {
    // Making the object on a null handle must not throw; the error comes with the first call that
    // needs the device. The texts are not empty, as an empty one measures zero and might never
    // reach Windows.
    DeviceContext dc(nullptr);
    EXPECT_THROW(dc.drawText(0, 0, RECT{0, 0, 10, 10}, "abc", true), WindowsError);
    EXPECT_THROW(dc.textWidth("abc"), WindowsError);
}

// --- edges, buttons and separators ---------------------------------------

constexpr COLORREF canvas_colour = RGB(10, 20, 30);

TEST(DeviceContextLines, SeparatorIsFiveColouredColumns) {
    // The fill is a colour of the test's own, so that a pixel the drawing left alone can be
    // recognised.
    Canvas canvas(40, 40, canvas_colour);
    DeviceContext dc(canvas.dc());
    // Column 20 is the middle of the five, 18 to 22. Rows run from 5 up to, not including, 25; the
    // two outer columns start at row 6, and their last row is 24.
    dc.drawSeparator(20, 5, 25);

    struct Expect {
        int x, y;
        COLORREF colour;
    };
    const Expect expected[] = {
        {18, 5, canvas_colour},                   // outer lines start one below the top
        {18, 6, GetSysColor(COLOR_WINDOWTEXT)},
        {19, 5, GetSysColor(COLOR_BTNHIGHLIGHT)},
        {20, 5, GetSysColor(COLOR_BTNFACE)},
        {21, 5, GetSysColor(COLOR_BTNSHADOW)},
        {22, 24, GetSysColor(COLOR_WINDOWTEXT)},
        {20, 25, canvas_colour},                  // bottom exclusive
        {23, 10, canvas_colour},
    };
    for (const Expect& e : expected)
        EXPECT_EQ(canvas.pixel(e.x, e.y), e.colour) << "at " << e.x << "," << e.y;
}

struct EdgeCase {
    const char* name;
    int flags;
    // Indices and not colours, since the colours depend on the user's settings; GetSysColor looks
    // them up when the pixels are checked.
    int topLeft, topRight, bottomLeft, bottomRight, inner;  // system colour indices
};

class ButtonEdges : public testing::TestWithParam<EdgeCase> {};

TEST_P(ButtonEdges, DrawOnTheInclusiveRectangle) {
    const EdgeCase& c = GetParam();
    Canvas canvas(60, 50, canvas_colour);
    DeviceContext dc(canvas.dc());
    // Right and bottom belong to the edge here, unlike in most uses of a RECT: column 40 and row
    // 30 are painted, and (41, 31) is the first pixel outside. Only the edge is drawn, so (20, 20)
    // keeps the fill.
    dc.drawButtonEdge(RECT{10, 10, 40, 30}, c.flags);
    EXPECT_EQ(canvas.pixel(10, 10), GetSysColor(c.topLeft));
    EXPECT_EQ(canvas.pixel(40, 10), GetSysColor(c.topRight));
    EXPECT_EQ(canvas.pixel(10, 30), GetSysColor(c.bottomLeft));
    EXPECT_EQ(canvas.pixel(40, 30), GetSysColor(c.bottomRight));
    EXPECT_EQ(canvas.pixel(39, 29), GetSysColor(c.inner));
    EXPECT_EQ(canvas.pixel(41, 31), canvas_colour);
    EXPECT_EQ(canvas.pixel(20, 20), canvas_colour);
}

// The top right and bottom left corners take the colour of the right and bottom lines, so only the
// top left one differs. The inner pixel at (39, 29) belongs to a second line just inside those
// two. Highlighted expects the same edge as pressed.
INSTANTIATE_TEST_SUITE_P(
    Cases, ButtonEdges,
    testing::Values(EdgeCase{"Raised", 0, COLOR_BTNHIGHLIGHT, COLOR_WINDOWTEXT, COLOR_WINDOWTEXT, COLOR_WINDOWTEXT,
                             COLOR_BTNSHADOW},
                    EdgeCase{"Pressed", button_pressed, COLOR_WINDOWTEXT, COLOR_BTNHIGHLIGHT, COLOR_BTNHIGHLIGHT,
                             COLOR_BTNHIGHLIGHT, COLOR_BTNFACE},
                    EdgeCase{"Highlighted", button_highlighted, COLOR_WINDOWTEXT, COLOR_BTNHIGHLIGHT,
                             COLOR_BTNHIGHLIGHT, COLOR_BTNHIGHLIGHT, COLOR_BTNFACE}),
    [](const testing::TestParamInfo<EdgeCase>& info) { return std::string(info.param.name); });

struct CaptionCase {
    const char* name;
    int flags;
    // What drawButton must leave in the rectangle passed to it: the area free for the caption.
    RECT caption;
    int background;  // system colour index
};

class ButtonCaptions : public testing::TestWithParam<CaptionCase> {};

TEST_P(ButtonCaptions, ShrinkToTheCaptionAreaAndFillIt) {
    const CaptionCase& c = GetParam();
    Canvas canvas(60, 50, canvas_colour);
    DeviceContext dc(canvas.dc());
    RECT rect{10, 10, 40, 30};
    // The text is empty so that no glyph covers the corner pixels checked below. The call changes
    // the rectangle in place.
    dc.drawButton(rect, "", c.flags);
    EXPECT_EQ(rect.left, c.caption.left);
    EXPECT_EQ(rect.top, c.caption.top);
    EXPECT_EQ(rect.right, c.caption.right);
    EXPECT_EQ(rect.bottom, c.caption.bottom);
    // Both colours stay set in the device context after the call.
    EXPECT_EQ(dc.backgroundColor(), GetSysColor(c.background));
    EXPECT_EQ(dc.textColor(), GetSysColor(COLOR_WINDOWTEXT));
    EXPECT_EQ(canvas.pixel(c.caption.left, c.caption.top), GetSysColor(c.background));
    // The caption area excludes its right and bottom, unlike the rectangle that went in. For the
    // raised button lines take columns 10, 39 and 40, which leaves 11 to 38: left 11, right 39.
    EXPECT_EQ(canvas.pixel(c.caption.right - 1, c.caption.bottom - 1), GetSysColor(c.background));
}

// Pressing moves only left and top, from 11 to 12; right and bottom stay. The highlighted flag
// alone already gives the pressed layout and differs from it just in the background.
INSTANTIATE_TEST_SUITE_P(
    Cases, ButtonCaptions,
    testing::Values(CaptionCase{"Raised", 0, RECT{11, 11, 39, 29}, COLOR_BTNFACE},
                    CaptionCase{"Pressed", button_pressed, RECT{12, 12, 39, 29}, COLOR_BTNFACE},
                    CaptionCase{"PressedAndHighlighted", button_highlighted, RECT{12, 12, 39, 29},
                                COLOR_BTNHIGHLIGHT}),
    [](const testing::TestParamInfo<CaptionCase>& info) { return std::string(info.param.name); });

TEST(ScopedFont, NullHandleThrowsTheLastError) {
    // Set by hand, so the code in the exception can be foretold: a null handle makes no Windows
    // call of its own that would leave an error.
    SetLastError(ERROR_INVALID_PARAMETER);
    try {
        ScopedFont font(nullptr);
        FAIL() << "a null font was accepted";
    } catch (const WindowsError& e) {
        // Equal only if number and category both match, so the error must be reported as one of
        // the system's.
        EXPECT_EQ(e.code(), std::error_code(ERROR_INVALID_PARAMETER, std::system_category()));
    }
    // Zero in the remaining fields asks for defaults; height and face are enough to get a font.
    LOGFONTA description{};
    description.lfHeight = -12;
    lstrcpyA(description.lfFaceName, "Courier New");
    const std::shared_ptr<ScopedFont> shared = ScopedFont::create(description);
    ASSERT_NE(shared, nullptr);
    // Windows names the type only for a handle that exists, so this shows a live font and not
    // merely a value that is not null.
    EXPECT_EQ(GetObjectType(shared->get()), static_cast<DWORD>(OBJ_FONT));
}

}  // namespace
