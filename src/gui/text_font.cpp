/*
 * Builds the request for the text font from a stored choice and creates the text and header fonts,
 * both handed out under shared ownership.
 */
#include "gui/text_font.h"

#include <cstring>

#include "gui/scoped_font.h"

namespace {

constexpr int header_points = 8;
constexpr int points_per_inch = 72;
constexpr BYTE pitch_mask = 0x3;

}  // namespace

LOGFONTA text_font_request(const LOGFONTA& stored) {
    LOGFONTA request = stored;
    // The mask keeps the pitch bits and leaves out the family, so a stored font with an explicit
    // pitch, even a variable one, passes through unchanged.
    if ((request.lfPitchAndFamily & pitch_mask) == DEFAULT_PITCH)
        request.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    return request;
}

std::shared_ptr<ScopedFont> create_text_font(const LOGFONTA& stored) {
    return ScopedFont::create(text_font_request(stored));
}

std::shared_ptr<ScopedFont> create_header_font(HDC device) {
    // A negative height asks for character height, not cell height: at 96 dpi, 8 * 96 / 72 = 10.67
    // rounds to 11, giving -11.
    const int height = -MulDiv(header_points, GetDeviceCaps(device, LOGPIXELSY), points_per_inch);
    return std::make_shared<ScopedFont>(CreateFontA(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET,
                                                    OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                                    FF_SWISS | VARIABLE_PITCH, "MS Sans Serif"));
}
