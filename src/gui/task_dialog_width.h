#pragma once
// The width a task dialog needs so that no word of its text is cut: the
// dialog breaks lines only between words, and a word wider than its line
// (a 64-digit hash) would run past the right edge and be cut there.
#include <windows.h>

#include <string_view>

namespace win {

// The width a task dialog takes when it is given none, in dialog units.
inline constexpr UINT kTaskDialogOwnWidth = 240;

// The width in dialog units (TASKDIALOGCONFIG::cxWidth) that shows the
// text's widest word whole beside the main icon, measured in the message
// font the dialog uses, and at most the screen's width; 0, leaving the width
// to the dialog, when its own width holds every word.
UINT task_dialog_width_for(std::wstring_view text);

}  // namespace win
