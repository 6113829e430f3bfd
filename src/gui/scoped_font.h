#pragma once
// The owner of one font handle. Views share their fonts through shared
// pointers; the last owner deletes the font.
#include <windows.h>

#include <memory>

#include "gui/gdi_handles.h"

class ScopedFont {
public:
    // Takes over the handle; a null handle (a failed CreateFont call just
    // before) throws WindowsError of the last error.
    explicit ScopedFont(HFONT font);

    static std::shared_ptr<ScopedFont> create(const LOGFONTA& font);
    static std::shared_ptr<ScopedFont> create(const LOGFONTW& font);

    HFONT get() const noexcept { return font_.get(); }

private:
    FontHandle font_;
};
