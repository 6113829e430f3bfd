#pragma once
// "Colors": the text and background colour of the four row kinds, edited on
// a copy of the views' scheme, with a live preview in the view's font and
// each pair checked against the WCAG 2 contrast of 4.5 : 1. The check only
// informs; any colours can be applied.
#include <windows.h>

#include <array>
#include <memory>
#include <string>

#include "dlg/dialog.h"
#include "settings/color_scheme.h"
#include "ux/help_topics.h"

class ScopedFont;

// WCAG 2 relative luminance of a colour, 0 (black) to 1 (white).
double relativeLuminance(COLORREF color);
// (lighter + 0.05) / (darker + 0.05).
double contrastRatio(COLORREF a, COLORREF b);
// The ratio as the dialog shows it beside a pair.
std::string contrastText(double ratio);

// The colour chooser's sixteen custom colours, kept for the life of the process.
std::array<COLORREF, 16>& custom_colors();

class ColorsDialog : public Dialog {
public:
    static constexpr uint16_t kTemplateId = 18;
    static constexpr int kFirstTextSwatchId = 320;
    static constexpr int kFirstBackgroundSwatchId = 324;
    static constexpr int kFirstRatioId = 328;
    static constexpr int kSummaryId = 332;
    static constexpr int kPreviewId = 333;
    static constexpr int kLightId = 334;
    static constexpr int kHighContrastId = 335;
    static constexpr int kDefaultsId = 336;
    static constexpr int kPairCount = 4;
    static constexpr int kHelpTopic = help_topic::Colors;
    static constexpr double kRecommendedContrast = 4.5;

    ColorsDialog(Window* owner, const ColorScheme& scheme, const LOGFONTA& viewFont);
    ~ColorsDialog() override;

    // Owner-drawn swatches and preview are painted here; the rest goes on.
    static INT_PTR CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    int onInitDialog() override;
    int onCommand(int id, int notifyCode) override;
    int helpTopic() override { return kHelpTopic; }

    // Pair 0 Normal, 1 Difference, 2 Inline difference, 3 Modified.
    void setPair(int index, COLORREF text, COLORREF background);
    void refresh();
    void updateContrast();
    bool drawItem(const DRAWITEMSTRUCT& item);

    const ColorScheme& scheme() const noexcept { return scheme_; }
    // Null until the dialog was initialised, or when it could not be made.
    HFONT previewFont() const;
    static ColorScheme highContrastScheme();

private:
    ColorPair& pair(int index);
    void chooseSwatchColor(int id);
    void drawSwatch(const DRAWITEMSTRUCT& item, COLORREF color);
    void drawPreview(const DRAWITEMSTRUCT& item);

    ColorScheme scheme_;
    LOGFONTA viewFont_;
    std::shared_ptr<ScopedFont> previewFont_;
    ColorsDialog* previousLive_ = nullptr;
};
