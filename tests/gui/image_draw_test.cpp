// Pictures drawn through a real GDI+ session into 32-bit DIB sections, read
// back pixel by pixel: every pixel type FreeImage loads draws, translucent
// parts over silver, at the picture's size and enlarged; and the comparison
// view fits each side's picture into its pane.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "compare/item_selection.h"
#include "gui/device_context.h"
#include "gui/diff_window.h"
#include "gui/disp_window.h"
#include "gui/disp_window_host.h"
#include "gui/scratch_window.h"
#include "gui/gdiplus_session.h"
#include "gui/memory_canvas.h"
#include "gui/scoped_font.h"
#include "gui/text_font.h"
#include "gui/view_layout.h"
#include "item/image_data.h"
#include "item/img_file.h"
#include "item/item.h"
#include "settings/norvo_options.h"
#include "view/scroll_context.h"
#include "util/status_io.h"
#include "util/str.h"

namespace {

namespace fs = std::filesystem;

// The macro has to name the folder that holds the pictures, since each fixture path here is this
// one with a file name appended.
const fs::path kFixtures = CORVANTA_IMAGE_FIXTURES;

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kSilver = RGB(0xC0, 0xC0, 0xC0);

// Lossy and tone-mapped pictures come back near their colour.
bool close_to(COLORREF actual, COLORREF expected, int tolerance) {
    // GetRValue and its kin yield bytes that are promoted to int before the subtraction, so a
    // negative difference is handled. The limit is inclusive for each channel: at tolerance 24 a
    // red of 231 still passes for 255 and 230 does not, while tolerance 0 demands an exact match.
    return std::abs(GetRValue(actual) - GetRValue(expected)) <= tolerance &&
           std::abs(GetGValue(actual) - GetGValue(expected)) <= tolerance &&
           std::abs(GetBValue(actual) - GetBValue(expected)) <= tolerance;
}

std::string text(COLORREF c) {
    return "RGB(" + std::to_string(GetRValue(c)) + ", " + std::to_string(GetGValue(c)) + ", " +
           std::to_string(GetBValue(c)) + ")";
}

// What one picture must look like once drawn. With transparentQuarter set, the left quarter is
// expected in silver instead of red. With grey set, the test checks a gradient instead of colours
// and doesn't read tolerance.
struct DrawCase {
    const char* file;
    bool transparentQuarter;
    bool grey;
    int tolerance;
};

// GoogleTest finds this overload by argument lookup and shows the file name for a parameter, where
// it would otherwise dump the struct's bytes.
void PrintTo(const DrawCase& c, std::ostream* out) { *out << c.file; }

const DrawCase kDrawCases[] = {
    {"rgba.png", true, false, 0},     {"colour.jpg", false, false, 24}, {"rgb16.tif", false, false, 0},
    {"colour.webp", false, false, 0}, {"colour.exr", false, false, 40}, {"grey16.png", false, true, 0},
    {"grey16.tif", false, true, 0},   {"greyfloat.tif", false, true, 0},
};

class ImageDrawing : public testing::TestWithParam<DrawCase> {
protected:
    // As a fixture member the session starts before the test body and ends after the body's locals
    // are destroyed, so GDI+ objects made in the body are gone before it shuts down.
    GdiplusSession gdiplus;
};

// Pixel (x, y) of the 64x40 picture drawn at `scale`.
COLORREF at(const MemoryCanvas& canvas, int scale, int x, int y) {
    // Samples the middle of the block that one picture pixel grows into, away from blended edges.
    // At scale 2, (8, 20) reads canvas pixel (17, 41); at scale 1 the offset is 0 and the
    // coordinates are unchanged.
    return canvas.pixel(x * scale + scale / 2, y * scale + scale / 2);
}

TEST_P(ImageDrawing, EveryRegionReadsBackAtTheSizeOfThePictureAndEnlarged) {
    ASSERT_TRUE(gdiplus.started());
    const DrawCase& c = GetParam();
    ImgFile file;
    ASSERT_TRUE(file.load(kFixtures / c.file, CompareSettings{}, &NullStatusIO::instance()));
    ImageData* image = file.imageData();
    ASSERT_NE(image, nullptr);
    for (const int scale : {1, 2}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        // An undrawn region can't pass by accident: this fill has three different channels, so it
        // isn't grey, and it lies further from red, blue and silver than the widest tolerance in
        // the table.
        MemoryCanvas canvas(64 * scale, 40 * scale, RGB(1, 2, 3));
        DeviceContext target(canvas.dc());
        image->draw(target, 0, 0, 64 * scale, 40 * scale);
        if (c.grey) {
            // Lighter downwards, grey throughout.
            const COLORREF top = at(canvas, scale, 32, 4);
            const COLORREF bottom = at(canvas, scale, 32, 35);
            // The bottom must be lighter by more than 100 levels, so a top of 20 needs at least
            // 121 below it. A flat or upside-down picture fails.
            EXPECT_LT(GetRValue(top) + 100, GetRValue(bottom)) << text(top) << " " << text(bottom);
            for (const COLORREF pixel : {top, bottom}) {
                EXPECT_EQ(GetRValue(pixel), GetGValue(pixel)) << text(pixel);
                EXPECT_EQ(GetGValue(pixel), GetBValue(pixel)) << text(pixel);
            }
            continue;
        }
        // Columns 8, 24 and 48 are the middles of the first quarter, the second quarter and the
        // right half of 64 columns, well clear of the borders where lossy coding or enlarging
        // mixes colours.
        const COLORREF left = at(canvas, scale, 8, 20);
        const COLORREF middle = at(canvas, scale, 24, 20);
        const COLORREF right = at(canvas, scale, 48, 20);
        EXPECT_TRUE(close_to(left, c.transparentQuarter ? kSilver : kRed, c.tolerance)) << text(left);
        EXPECT_TRUE(close_to(middle, kRed, c.tolerance)) << text(middle);
        EXPECT_TRUE(close_to(right, kBlue, c.tolerance)) << text(right);
        // The copy at that size is kept for the next paint.
        EXPECT_EQ(image->drawableCopy(64 * scale, 40 * scale), image->drawableCopy(64 * scale, 40 * scale));
    }
}

INSTANTIATE_TEST_SUITE_P(Images, ImageDrawing, testing::ValuesIn(kDrawCases));

TEST(ImageDrawingFailure, APictureWithoutADrawableCopyFillsItsRectangleWithSilver) {
    GdiplusSession gdiplus;
    ImageData nothing(nullptr, "");
    MemoryCanvas canvas(20, 10, RGB(1, 2, 3));
    DeviceContext target(canvas.dc());
    nothing.draw(target, 2, 2, 16, 6);
    EXPECT_EQ(canvas.pixel(10, 5), kSilver);
    EXPECT_EQ(canvas.pixel(0, 0), RGB(1, 2, 3));
    // The rectangle starts at x = 2 and is 16 wide, so column 17 is its last and 18 the first one
    // the fill must leave alone.
    EXPECT_EQ(canvas.pixel(18, 5), RGB(1, 2, 3));
}

constexpr int canvas_width = 640;
constexpr int canvas_height = 360;

TEST(ImageView, EachSidesPictureIsFittedAndCentredInItsPaneOverTheRows) {
    GdiplusSession gdiplus;
    NorvoOptions options;
    // The two backgrounds differ so that the band checks below fail if the view paints the
    // difference colour around the pictures.
    options.palette.normal.background = RGB(255, 255, 255);
    options.palette.difference.background = RGB(255, 255, 0);
    ItemSelection selection(options.compare);
    const std::string l = str::path_to_utf8(kFixtures / "rgba.png");
    const std::string r = str::path_to_utf8(kFixtures / "colour.jpg");
    selection.setPaths(l, r, l, r);
    ASSERT_TRUE(selection.analyze(NullStatusIO::instance())) << selection.errorText();
    MemoryCanvas canvas(canvas_width, canvas_height, RGB(1, 2, 3));
    DeviceContext target(canvas.dc());
    DiffWindow view(ViewSettings{options.compare, options.palette, options.font}, nullptr);
    // Fonts and model go in before the view is measured and sized, and painting comes last. The
    // pane bounds used for checking are then taken from the metrics that paint worked with.
    view.setFonts(create_text_font(options.font), create_header_font(canvas.dc()));
    view.setModel(&selection);
    view.measure(target);
    view.resize(canvas_width, canvas_height);
    // No WM_PAINT supplies an update rectangle here, so the test names the whole canvas as the
    // area to paint.
    target.setPaintRect(RECT{0, 0, canvas_width, canvas_height});
    view.paint(target);

    const ViewMetrics& m = view.metrics();
    const RECT panes[2] = {{1, m.textTop, left_pane_right(m), m.textBottom},
                           {right_pane_left(m), m.textTop, m.clientWidth, m.textBottom}};
    for (int side = 0; side < 2; ++side) {
        SCOPED_TRACE(side == 0 ? "left" : "right");
        const RECT& pane = panes[side];
        const int width = pane.right - pane.left;
        const int height = pane.bottom - pane.top;
        // Panes here are taller than the picture's 8:5: it spans the width,
        // centred between bands of the normal background.
        ASSERT_LT(width * 5 / 8, height);
        // Multiplying before dividing keeps the integer result close. A pane 312 wide and 330 high
        // would give a drawn height of 195 and a top band of (330 - 195) / 2 = 67 rows.
        const int drawnHeight = width * 40 / 64;
        const int top = pane.top + (height - drawnHeight) / 2;
        // Maps a position in the 64x40 picture to the canvas through the fitted size. With a drawn
        // size of 312x195, (8, 20) lands 39 pixels right of the pane's edge and 97 below the
        // picture's top.
        const auto pixel = [&](int x, int y) {
            return canvas.pixel(pane.left + x * width / 64, top + y * drawnHeight / 40);
        };
        EXPECT_EQ(canvas.pixel(pane.left + width / 2, pane.top + 2), RGB(255, 255, 255));
        EXPECT_EQ(canvas.pixel(pane.left + width / 2, pane.bottom - 2), RGB(255, 255, 255));
        // Only the left pane shows the PNG with the transparent quarter, hence silver there and
        // red on the right. Both sides share the JPEG's tolerance of 24.
        EXPECT_TRUE(close_to(pixel(8, 20), side == 0 ? kSilver : kRed, 24)) << text(pixel(8, 20));
        EXPECT_TRUE(close_to(pixel(24, 20), kRed, 24)) << text(pixel(24, 20));
        EXPECT_TRUE(close_to(pixel(48, 20), kBlue, 24)) << text(pixel(48, 20));
    }
}

// Records what the view asks of its window.
class RecordingHost final : public IDispWindowHost {
public:
    // The handle is only stored, not owned, so the window has to outlive the host.
    explicit RecordingHost(HWND window) : window_(window) {}
    // A null rectangle means the whole window, as in InvalidateRect. Only that distinction is
    // kept, one entry per call, so tests can check the number of requests too.
    void invalidate(const RECT* rect) override { invalidated.push_back(rect == nullptr); }
    void scroll(int dx, int dy, const RECT*) override { scrolls.push_back({dx, dy}); }
    void beep() override {}
    LRESULT sendMessage(UINT, WPARAM, LPARAM) override { return 0; }
    int messageBox(std::string_view, std::string_view, UINT) override { return IDOK; }
    HWND hwnd() override { return window_; }
    void setVScroll(int32_t, int32_t) override {}
    void setVScrollPos(int32_t) override {}
    void setHScroll(int32_t, int32_t) override {}
    void setHScrollPos(int32_t) override {}

    std::vector<bool> invalidated;  // true: the whole window
    std::vector<std::pair<int, int>> scrolls;

private:
    HWND window_;
};

class ShowMatching final : public IScrollOptions {
public:
    int16_t tabSize() const override { return 4; }
    bool showsMatchingAreas() const override { return true; }
};

// Moving the drawn pixels with the rows would shift the picture.
TEST(ImageView, ScrollingRepaintsThePicturesInsteadOfMovingThem) {
    NorvoOptions options;
    ItemSelection selection(options.compare);
    const std::string l = str::path_to_utf8(kFixtures / "rgba.png");
    const std::string r = str::path_to_utf8(kFixtures / "rgba-pixel.png");
    selection.setPaths(l, r, l, r);
    ASSERT_TRUE(selection.analyze(NullStatusIO::instance())) << selection.errorText();
    // Window, host and options are declared before the view that is given them, so they are
    // destroyed after it.
    ScratchWindow window;
    RecordingHost host(window.hwnd());
    ShowMatching scrollOptions;
    DispWindow view(window.hwnd(), ViewSettings{options.compare, options.palette, options.font}, host, scrollOptions);
    view.setModel(&selection);
    view.resetForModel();
    view.resize(600, 400);
    view.refreshRows();
    // Requests made while the view was being set up are dropped, leaving only what the scroll
    // itself causes. The scrolls list isn't cleared, so its check covers the setup as well.
    host.invalidated.clear();
    view.scrollVertical(1, false);
    // Shows that the scroll took effect; without it, an empty scroll list could simply mean that
    // nothing moved.
    EXPECT_EQ(selection.topRow(), 1);
    EXPECT_TRUE(host.scrolls.empty());
    // Exactly one request, for the whole window: a partial rectangle would record false, and a
    // second request would make the list longer.
    EXPECT_EQ(host.invalidated, std::vector<bool>{true});
}

}  // namespace
