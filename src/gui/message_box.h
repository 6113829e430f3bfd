#pragma once
// The one way the program shows a message box: UTF-8 texts, the task dialog
// for the usual icon and button sets, the classic box for everything else.
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string_view>

namespace win {

// How a box of the given MB_ type is shown.
struct MessageBoxPlan {
    bool useTaskDialog = false;
    PCWSTR mainIcon = nullptr;
    TASKDIALOG_COMMON_BUTTON_FLAGS buttons = 0;
};
MessageBoxPlan plan_message_box(UINT type);

// TaskDialogIndirect of the common controls version 6, looked up once at run
// time; null when the loaded common controls lack it.
using TaskDialogIndirectFn = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
TaskDialogIndirectFn task_dialog_function();

// Returns the pressed button's id (IDOK, IDCANCEL, IDYES, IDNO, IDRETRY...).
// A null owner gives a box without an owner window. Never throws for a failed
// task dialog: it falls back to MessageBoxW.
int message_box(HWND owner, std::string_view text, std::string_view caption, UINT type);

// Automated runs answer boxes through this instead of waiting for a person:
// while an answerer is set, message_box calls it and shows nothing. Returns
// the previous answerer; pass an empty function to show boxes again.
using MessageBoxAnswerer = std::function<int(HWND owner, std::string_view text, std::string_view caption, UINT type)>;
MessageBoxAnswerer set_message_box_answerer(MessageBoxAnswerer answerer);

}  // namespace win
