#include "gui/task_dialog_width.h"

#include <algorithm>

#include "gui/gdi_handles.h"

namespace win {
namespace {

// Dialog units are a quarter of the font's average character width.
constexpr LONG kUnitsPerAverageChar = 4;
// The letters whose mean width is the font's average character width.
constexpr wchar_t kAlphabet[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int kAlphabetLetters = 52;
// Room beside the text for the spacing around the icon and the text and
// the dialog's frame.
constexpr LONG kMarginUnits = 30;
constexpr std::wstring_view kLineBreakPoints = L" \t\r\n";

LONG text_width(HDC dc, std::wstring_view text) {
    SIZE size{};
    if (!GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size))
        return 0;
    return size.cx;
}

LONG widest_word(HDC dc, std::wstring_view text) {
    LONG widest = 0;
    size_t at = 0;
    while (at < text.size()) {
        const size_t start = text.find_first_not_of(kLineBreakPoints, at);
        if (start == std::wstring_view::npos)
            break;
        size_t end = text.find_first_of(kLineBreakPoints, start);
        if (end == std::wstring_view::npos)
            end = text.size();
        widest = std::max(widest, text_width(dc, text.substr(start, end - start)));
        at = end;
    }
    return widest;
}

// Pixels to dialog units, rounded up.
LONG to_units(LONG pixels, LONG averageChar) {
    return (pixels * kUnitsPerAverageChar + averageChar - 1) / averageChar;
}

}  // namespace

UINT task_dialog_width_for(std::wstring_view text) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0))
        return 0;
    const FontHandle font(CreateFontIndirectW(&metrics.lfMessageFont));
    const MemoryDc dc(CreateCompatibleDC(nullptr));
    if (!font || !dc)
        return 0;
    const SelectedObject selected(dc.get(), font.get());
    const LONG averageChar = (text_width(dc.get(), kAlphabet) / (kAlphabetLetters / 2) + 1) / 2;
    if (averageChar <= 0)
        return 0;
    const LONG needed = to_units(widest_word(dc.get(), text), averageChar) +
                        to_units(GetSystemMetrics(SM_CXICON), averageChar) + kMarginUnits;
    if (needed <= static_cast<LONG>(kTaskDialogOwnWidth))
        return 0;
    const LONG screen = GetSystemMetrics(SM_CXSCREEN) * kUnitsPerAverageChar / averageChar;
    return static_cast<UINT>(std::min(needed, std::max(screen, static_cast<LONG>(kTaskDialogOwnWidth))));
}

}  // namespace win
