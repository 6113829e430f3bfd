/*
 * Shows a message box by one of three routes. An installed answerer is asked first and its result
 * ends the call; otherwise the texts become UTF-16 and the MB_ type is translated into a plan for
 * the task dialog. MessageBoxW takes over when the plan declines, the export is absent or the task
 * dialog gives no button. The answerer is shared state behind a mutex.
 */
#include "gui/message_box.h"

#include <mutex>
#include <string>
#include <utility>

#include "gui/task_dialog_width.h"
#include "util/str.h"

namespace win {
namespace {

std::mutex answererMutex;
MessageBoxAnswerer answerer;

// Returns a copy, so the lock is already released when the answerer runs and it may itself install
// another one.
MessageBoxAnswerer current_answerer() {
    std::lock_guard lock(answererMutex);
    return answerer;
}

}  // namespace

// Looked up at run time: only version 6 of the common controls has the task
// dialog, and a missing export must not keep the program from starting.
TaskDialogIndirectFn task_dialog_function() {
    // The lookup runs once, on first use, and a null result is kept as well. The module is not
    // freed, so the pointer stays valid.
    static const TaskDialogIndirectFn function = [] {
        HMODULE module = LoadLibraryW(L"comctl32.dll");
        return module != nullptr ? reinterpret_cast<TaskDialogIndirectFn>(GetProcAddress(module, "TaskDialogIndirect"))
                                 : nullptr;
    }();
    return function;
}

// useTaskDialog turns true only after both switches recognise their part. MB_YESNO |
// MB_ICONWARNING gives the warning icon with Yes and No; MB_ABORTRETRYIGNORE reaches the second
// default and leaves it false.
MessageBoxPlan plan_message_box(UINT type) {
    MessageBoxPlan plan;
    switch (type & MB_ICONMASK) {
    case 0:
    case MB_ICONQUESTION: plan.mainIcon = nullptr; break;
    case MB_ICONERROR: plan.mainIcon = TD_ERROR_ICON; break;
    case MB_ICONWARNING: plan.mainIcon = TD_WARNING_ICON; break;
    case MB_ICONINFORMATION: plan.mainIcon = TD_INFORMATION_ICON; break;
    default: return plan;
    }
    switch (type & MB_TYPEMASK) {
    case MB_OK: plan.buttons = TDCBF_OK_BUTTON; break;
    case MB_OKCANCEL: plan.buttons = TDCBF_OK_BUTTON | TDCBF_CANCEL_BUTTON; break;
    case MB_YESNOCANCEL: plan.buttons = TDCBF_YES_BUTTON | TDCBF_NO_BUTTON | TDCBF_CANCEL_BUTTON; break;
    case MB_YESNO: plan.buttons = TDCBF_YES_BUTTON | TDCBF_NO_BUTTON; break;
    case MB_RETRYCANCEL: plan.buttons = TDCBF_RETRY_BUTTON | TDCBF_CANCEL_BUTTON; break;
    default: return plan;
    }
    plan.useTaskDialog = true;
    return plan;
}

int message_box(HWND owner, std::string_view text, std::string_view caption, UINT type) {
    if (MessageBoxAnswerer answer = current_answerer())
        return answer(owner, text, caption, type);

    const std::wstring wideText = str::to_utf16(text);
    const std::wstring wideCaption = str::to_utf16(caption);
    const MessageBoxPlan plan = plan_message_box(type);
    if (plan.useTaskDialog) {
        if (TaskDialogIndirectFn taskDialog = task_dialog_function()) {
            TASKDIALOGCONFIG config{};
            config.cbSize = sizeof(config);
            config.hwndParent = owner;
            config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
            config.dwCommonButtons = plan.buttons;
            config.pszWindowTitle = wideCaption.empty() ? nullptr : wideCaption.c_str();
            config.pszMainIcon = plan.mainIcon;
            config.pszContent = wideText.empty() ? nullptr : wideText.c_str();
            // A word wider than the dialog's own width widens it rather than being cut.
            config.cxWidth = task_dialog_width_for(wideText);
            int pressed = 0;
            // A failed call, or success without a button id, falls through to the classic box.
            if (SUCCEEDED(taskDialog(&config, &pressed, nullptr, nullptr)) && pressed != 0)
                return pressed;
        }
    }
    return MessageBoxW(owner, wideText.c_str(), wideCaption.c_str(), type);
}

MessageBoxAnswerer set_message_box_answerer(MessageBoxAnswerer newAnswerer) {
    std::lock_guard lock(answererMutex);
    return std::exchange(answerer, std::move(newAnswerer));
}

}  // namespace win
