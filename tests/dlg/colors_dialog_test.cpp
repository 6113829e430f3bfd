// The colours dialog: contrast ratios and their summary, the presets, a
// chosen colour with the derived dim text, the preview as its area shrinks,
// the real system colour chooser, and what OK and Cancel leave in the
// settings through the main window's command.
#include "dlg/colors_dialog.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "dlg/modal_script.h"
#include "gui/common_choosers.h"
#include "app/main_window/main_window_fixture.h"

namespace {

using dialog_testing::click;
using dialog_testing::ModalScript;
using dialog_testing::ScriptStep;
using dialog_testing::text_of;
using K = ColorsDialog;

const auto shown_colors = dialog_testing::shown_dialog<DialogClass<ColorsDialog>>();

// The pitch stays 0, which is DEFAULT_PITCH, so the font itself does not ask for fixed pitch. The
// face name must fit the 32 characters of lfFaceName, its terminator included, as strcpy does not
// check.
LOGFONTA view_font(const char* face) {
    LOGFONTA font{};
    // A negative height asks for the character height without the internal leading; a positive one
    // would mean the whole cell.
    font.lfHeight = -13;
    font.lfWeight = FW_NORMAL;
    std::strcpy(font.lfFaceName, face);
    return font;
}

struct Shown {
    std::vector<std::string> ratios;
    std::string summary;
};

// Relies on the ratio labels having consecutive ids from kFirstRatioId. To be called while the
// dialog is open.
Shown shown(HWND dialog) {
    Shown texts;
    for (int i = 0; i < K::kPairCount; ++i)
        texts.ratios.push_back(text_of(dialog, K::kFirstRatioId + i));
    texts.summary = text_of(dialog, K::kSummaryId);
    return texts;
}

// Compares the text and background of five pairs and nothing else: the third member of a pair and
// the scheme's filler do not count, so a test that cares about the filler checks it separately.
bool same_pairs(const ColorScheme& a, const ColorScheme& b) {
    const auto same = [](const ColorPair& x, const ColorPair& y) {
        return x.text == y.text && x.background == y.background;
    };
    return same(a.normal, b.normal) && same(a.difference, b.difference) && same(a.inlineDiff, b.inlineDiff) &&
           same(a.modified, b.modified) && same(a.dim, b.dim);
}

class ColorsDialogTest : public MainWindowFixture {
protected:
    // A chooser set by a test may refer to that test's local variables, so it must not stay
    // installed after the test.
    void TearDown() override { win::set_color_chooser({}); }

    // Turns each act into a step that waits for the colours dialog, then opens the dialog. Returns
    // the dialog's result and fails the test if a step was left over.
    INT_PTR run(ColorsDialog& dialog, std::vector<std::function<void(HWND)>> acts) {
        std::vector<ScriptStep> steps;
        for (auto& act : acts)
            steps.push_back({shown_colors, std::move(act)});
        ModalScript script(std::move(steps));
        const INT_PTR result = dialog.openModal();
        EXPECT_TRUE(script.finished());
        return result;
    }
};

TEST_F(ColorsDialogTest, RatiosAndSummaryFollowThePresets) {
    ColorScheme modified;
    // A grey that differs from the default black, so that the Defaults button has something to put
    // back.
    modified.normal.text = RGB(90, 90, 90);
    ColorsDialog dialog(nullptr, modified, view_font("Courier New"));
    Shown atStart, highContrast, light, defaults;
    ColorScheme afterLight, afterDefaults;
    EXPECT_EQ(run(dialog, {[&](HWND d) {
                      click(d, K::kDefaultsId);
                      defaults = shown(d);
                      afterDefaults = dialog.scheme();
                      // High contrast goes between Defaults and Light, so Light has to undo real
                      // changes before its result can equal the defaults.
                      click(d, K::kHighContrastId);
                      highContrast = shown(d);
                      EXPECT_TRUE(same_pairs(dialog.scheme(), ColorsDialog::highContrastScheme()));
                      click(d, K::kLightId);
                      light = shown(d);
                      afterLight = dialog.scheme();
                      click(d, IDOK);
                  }}),
              IDOK);
    // The ratio is (lighter + 0.05) / (darker + 0.05) in relative luminance. Black on white gives
    // 1.05 / 0.05 = 21.0; black on yellow, whose luminance is 0.9278, gives 0.9778 / 0.05 = 19.6.
    // The third pair is under 4.5 and carries the note.
    const std::vector<std::string> defaultRatios = {"21.0 : 1", "19.6 : 1", "3.7 : 1  (below 4.5 : 1)", "16.7 : 1"};
    EXPECT_EQ(defaults.ratios, defaultRatios);
    // Of the four ratios 3.7 alone is below the limit, so the summary names that one pair.
    EXPECT_EQ(defaults.summary,
              "Contrast below 4.5 : 1 (WCAG AA): Inline difference. The colors can be applied anyway; readability may "
              "suffer.");
    EXPECT_EQ(highContrast.ratios[2], "10.9 : 1");
    for (const std::string& ratio : highContrast.ratios)
        EXPECT_EQ(ratio.find("below"), std::string::npos) << ratio;
    EXPECT_EQ(highContrast.summary, "All pairs reach the 4.5 : 1 contrast recommended for text (WCAG AA).");
    EXPECT_EQ(light.ratios, defaultRatios);
    EXPECT_TRUE(same_pairs(afterLight, afterDefaults));
    EXPECT_TRUE(same_pairs(afterDefaults, ColorScheme()));
}

TEST_F(ColorsDialogTest, ChosenColourReplacesOneSideOfItsPairAndTheDimTextAtOnce) {
    std::vector<COLORREF> offered;
    // Answers in place of the system chooser: it notes the colour offered, writes another into the
    // request and returns TRUE, as for OK.
    win::set_color_chooser([&](CHOOSECOLORA& request) {
        offered.push_back(request.rgbResult);
        // CC_RGBINIT is what makes the chooser start from rgbResult; without it the current colour
        // would not be preselected.
        EXPECT_EQ(request.Flags, static_cast<DWORD>(CC_RGBINIT | CC_FULLOPEN));
        EXPECT_EQ(request.lpCustColors, custom_colors().data());
        request.rgbResult = RGB(100, 200, 50);
        return TRUE;
    });
    ColorsDialog dialog(nullptr, ColorScheme(), view_font("Courier New"));
    std::string differenceRatio;
    run(dialog, {[&](HWND d) {
        click(d, K::kFirstBackgroundSwatchId + 1);  // Difference background
        // The dim text is already new before OK: 60, 120 and 30 are three fifths of the chosen
        // 100, 200 and 50.
        EXPECT_EQ(dialog.scheme().dim.text, RGB(60, 120, 30));
        differenceRatio = text_of(d, K::kFirstRatioId + 1);
        win::set_color_chooser([](CHOOSECOLORA&) { return FALSE; });  // cancelled: nothing changes
        click(d, K::kFirstTextSwatchId);
        click(d, IDCANCEL);
    }});
    // The second swatch click went to the replacement chooser, which records nothing, so one
    // colour was offered: the default yellow of the difference background.
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0], RGB(255, 255, 0));
    // The dialog's own scheme keeps the choice even after Cancel. Whoever opened the dialog must
    // look at the result before using it.
    EXPECT_EQ(dialog.scheme().difference.background, RGB(100, 200, 50));
    EXPECT_EQ(dialog.scheme().difference.text, RGB(0, 0, 0));
    EXPECT_EQ(dialog.scheme().normal.text, RGB(0, 0, 0));
    // Built with the same functions, so this shows that the label follows the new pair, not that
    // the arithmetic is right.
    EXPECT_EQ(differenceRatio, contrastText(contrastRatio(RGB(0, 0, 0), RGB(100, 200, 50))));
}

// The preview's lines as its area gets lower: three, one, then only the
// background, in the view's fixed-pitch font even for a face stored at
// default pitch that this system lacks.
TEST_F(ColorsDialogTest, PreviewDrawsTheLinesThatFitInAFixedPitchFont) {
    ColorScheme scheme;
    // The four backgrounds differ, so one pixel near the right edge tells which pair painted a
    // line.
    scheme.normal = {RGB(0, 0, 0), RGB(250, 250, 250), &scheme};
    scheme.difference = {RGB(0, 0, 0), RGB(255, 255, 0), &scheme};
    scheme.inlineDiff = {RGB(255, 0, 0), RGB(255, 200, 0), &scheme};
    scheme.modified = {RGB(0, 0, 0), RGB(0, 255, 255), &scheme};
    ColorsDialog dialog(nullptr, scheme, view_font("Lucida Console"));
    run(dialog, {[&](HWND d) {
        HFONT font = dialog.previewFont();
        ASSERT_NE(font, nullptr);
        HDC screen = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(screen);
        constexpr int kWidth = 400;
        constexpr int kHeight = 120;
        // Made compatible with the screen and not with the memory DC, which starts with a
        // monochrome bitmap and would give one without colours.
        HBITMAP bitmap = CreateCompatibleBitmap(screen, kWidth, kHeight);
        ReleaseDC(nullptr, screen);
        HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
        HGDIOBJ oldFont = SelectObject(dc, font);
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc, &metrics);
        // The bit is set for a variable pitch.
        EXPECT_EQ(metrics.tmPitchAndFamily & TMPF_FIXED_PITCH, 0);
        // The measuring font is taken out again, so drawItem has to select the preview font
        // itself.
        SelectObject(dc, oldFont);
        const int line = metrics.tmHeight + metrics.tmExternalLeading;
        // Three lines and the 3-pixel margin must fit the bitmap, or the pixel checks below would
        // read outside it.
        ASSERT_LT(3 + 3 * line, kHeight);

        const auto draw = [&](int bottom) {
            // Painting the whole bitmap dark grey first removes the previous drawing. The grey is
            // neither an expected background nor the black counted as text, so an unpainted area
            // cannot pass.
            RECT fill{0, 0, kWidth, kHeight};
            FillRect(dc, &fill, static_cast<HBRUSH>(GetStockObject(DKGRAY_BRUSH)));
            DRAWITEMSTRUCT item{};
            item.CtlType = ODT_STATIC;
            item.CtlID = K::kPreviewId;
            item.hDC = dc;
            item.rcItem = {0, 0, kWidth, bottom};
            EXPECT_TRUE(dialog.drawItem(item));
        };
        const auto at_line = [&](int n) { return GetPixel(dc, kWidth - 3, 3 + n * line + line / 2); };
        const auto text_pixels_in_first_line = [&] {
            int count = 0;
            for (int y = 3; y < 3 + line; ++y)
                for (int x = 0; x < kWidth; ++x)
                    count += GetPixel(dc, x, y) == RGB(0, 0, 0) ? 1 : 0;
            return count;
        };

        draw(3 + 3 * line);
        EXPECT_EQ(at_line(0), RGB(250, 250, 250));
        EXPECT_EQ(at_line(1), RGB(255, 255, 0));
        EXPECT_EQ(at_line(2), RGB(0, 255, 255));
        // One pixel short of two lines: the first is still drawn, and the place of the second
        // shows the normal background.
        draw(3 + 2 * line - 1);
        EXPECT_GT(text_pixels_in_first_line(), 0);
        EXPECT_EQ(at_line(1), RGB(250, 250, 250));
        // One pixel short of a single line: no text at all, just the normal background.
        draw(3 + line - 1);
        EXPECT_EQ(text_pixels_in_first_line(), 0);
        EXPECT_EQ(at_line(0), RGB(250, 250, 250));

        // A bitmap cannot be deleted properly while selected into a DC, so the old one goes back
        // first. The font belongs to the dialog and is not deleted here.
        SelectObject(dc, oldBitmap);
        DeleteObject(bitmap);
        DeleteDC(dc);
        click(d, IDCANCEL);
    }});
}

// Wine's own ChooseColorA, answered with OK from the script: the colour it
// was opened with is kept.
TEST_F(ColorsDialogTest, SystemColourChooserOkKeepsTheColour) {
    ColorsDialog dialog(nullptr, ColorScheme(), view_font("Courier New"));
    HWND colors = nullptr;
    std::vector<ScriptStep> steps = {
        {shown_colors, [&](HWND d) {
             colors = d;
             // Posted, because a sent click would not return until the chooser it opens had
             // closed, and this step would never end.
             PostMessageW(GetDlgItem(d, K::kFirstBackgroundSwatchId), BM_CLICK, 0, 0);
         }},
        {[&]() -> HWND {
             // The chooser: an enabled dialog of this thread owned by the colours dialog.
             HWND found = nullptr;
             // The callback captures nothing, as a Windows callback must be a plain function; the
             // result travels through the LPARAM. Returning FALSE stops at the first match.
             EnumThreadWindows(
                 GetCurrentThreadId(),
                 [](HWND window, LPARAM result) {
                     if (GetWindow(window, GW_OWNER) != nullptr && IsWindowVisible(window) &&
                         GetDlgItem(window, IDOK) != nullptr) {
                         *reinterpret_cast<HWND*>(result) = window;
                         return FALSE;
                     }
                     return TRUE;
                 },
                 reinterpret_cast<LPARAM>(&found));
             // Null tells the script that the chooser is not there yet. The colours dialog is
             // ruled out in case it meets the same conditions.
             return found != colors ? found : nullptr;
         },
         [](HWND chooser) { PostMessageW(chooser, WM_COMMAND, IDOK, 0); }},
        {shown_colors, [](HWND d) { PostMessageW(d, WM_COMMAND, IDOK, 0); }},
    };
    ModalScript script(std::move(steps));
    EXPECT_EQ(dialog.openModal(), IDOK);
    EXPECT_TRUE(script.finished());
    EXPECT_TRUE(same_pairs(dialog.scheme(), ColorScheme()));
}

TEST_F(ColorsDialogTest, OkAssignsTheFourPairsAndKeepsTheFillerCancelChangesNothing) {
    options_->palette.filler = RGB(1, 2, 3);
    MainWindow window(GetModuleHandleW(nullptr), SW_HIDE, *options_);
    const ColorScheme before = options_->palette;
    // Cancel comes first, while the palette still equals the copy taken before; the OK round then
    // changes it.
    for (int button : {IDCANCEL, IDOK}) {
        ModalScript script({{shown_colors, [button](HWND d) {
                                 click(d, K::kHighContrastId);
                                 click(d, button);
                             }}});
        // The send returns after the command has run its modal dialog, so the script can be
        // checked right away.
        SendMessageA(window.hwnd(), WM_COMMAND, IDM_COLORS, 0);
        EXPECT_TRUE(script.finished());
        if (button == IDCANCEL) {
            EXPECT_TRUE(same_pairs(options_->palette, before));
        }
    }
    EXPECT_TRUE(same_pairs(options_->palette, ColorsDialog::highContrastScheme()));
    // The dialog has no part in the filler, so OK must copy the pairs one by one into the settings
    // and leave this colour alone.
    EXPECT_EQ(options_->palette.filler, RGB(1, 2, 3));
    DestroyWindow(window.hwnd());
    pump_until_quit();
}

}  // namespace
