#pragma once
// The system's colour and font choosers are real modal dialogs. The program
// calls them through these functions, which tests can replace.
#include <windows.h>
#include <commdlg.h>

#include <functional>

namespace win {

using ColorChooser = std::function<BOOL(CHOOSECOLORA& request)>;
using FontChooser = std::function<BOOL(CHOOSEFONTA& request)>;

BOOL choose_color(CHOOSECOLORA& request);
BOOL choose_font(CHOOSEFONTA& request);

// Each returns the previous replacement; an empty one calls the system again.
ColorChooser set_color_chooser(ColorChooser chooser);
FontChooser set_font_chooser(FontChooser chooser);

}  // namespace win
