/*
 * Creates GDI fonts from ANSI or wide descriptions and gives each a shared owner, whose
 * constructor turns a failed creation into an exception.
 */
#include "gui/scoped_font.h"

#include "util/windows_error.h"

ScopedFont::ScopedFont(HFONT font) : font_(font) {
    if (!font_)
        throw WindowsError::fromLastError();
}

std::shared_ptr<ScopedFont> ScopedFont::create(const LOGFONTA& font) {
    return std::make_shared<ScopedFont>(CreateFontIndirectA(&font));
}

std::shared_ptr<ScopedFont> ScopedFont::create(const LOGFONTW& font) {
    return std::make_shared<ScopedFont>(CreateFontIndirectW(&font));
}
