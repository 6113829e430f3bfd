/*
 * Runs a list of steps from a thread timer: the constructor registers the script in one global
 * pointer, each tick forwards to it, and the destructor undoes both. A step polls for its window
 * and acts once it is there. Script and dialogs must share a thread, because the timer and the
 * final window enumeration belong to the calling one.
 */
#include "dlg/modal_script.h"

#include <gtest/gtest.h>

#include <vector>

#include "util/str.h"

namespace dialog_testing {

namespace {

constexpr INT_PTR kGaveUp = -2;

ModalScript* running_script = nullptr;

// Ends a dialog whatever its own buttons would do.
BOOL CALLBACK end_dialog(HWND window, LPARAM) {
    wchar_t className[16]{};
    GetClassNameW(window, className, 16);
    if (lstrcmpW(className, L"#32770") == 0)
        EndDialog(window, kGaveUp);
    return TRUE;
}

}  // namespace

ModalScript::ModalScript(std::vector<ScriptStep> steps) : steps_(std::move(steps)) {
    running_script = this;
    // A timer procedure gets no context argument, which is why tick finds the script through the
    // global pointer.
    timer_ = SetTimer(nullptr, 0, kTickMs, &ModalScript::tick);
}

ModalScript::~ModalScript() {
    if (timer_ != 0)
        KillTimer(nullptr, timer_);
    if (running_script == this)
        running_script = nullptr;
}

void CALLBACK ModalScript::tick(HWND, UINT, UINT_PTR, DWORD) {
    if (running_script != nullptr)
        running_script->step();
}

void ModalScript::step() {
    if (next_ > steps_.size())
        return;
    // Past the last step a dialog that does not end is ended, so the test fails rather than hangs.
    HWND window = next_ < steps_.size() ? steps_[next_].window() : nullptr;
    if (window == nullptr) {
        // 1000 ticks of 20 ms give a step about 20 seconds.
        if (++waited_ < kMaxWaitTicks)
            return;
        if (next_ < steps_.size())
            ADD_FAILURE() << "step " << next_ << " of the script never found its window";
        else
            ADD_FAILURE() << "a dialog was still open long after the script's last step";
        // One beyond the end marks a script that gave up: finished() stays false and later ticks
        // return at once.
        next_ = steps_.size() + 1;
        EnumThreadWindows(GetCurrentThreadId(), &end_dialog, 0);
        return;
    }
    waited_ = 0;
    // Moved on first: the step may open a modal dialog whose loop runs the next steps.
    const size_t current = next_++;
    steps_[current].act(window);
}

void type_into(HWND dialog, int id, const std::string& utf8) {
    HWND control = GetDlgItem(dialog, id);
    SetWindowTextW(control, str::to_utf16(utf8).c_str());
    wchar_t className[32]{};
    GetClassNameW(control, className, 32);
    const bool combo = lstrcmpiW(className, L"ComboBox") == 0;
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, combo ? CBN_EDITCHANGE : EN_CHANGE),
                 reinterpret_cast<LPARAM>(control));
}

void click(HWND dialog, int id) {
    // BM_CLICK goes through the button itself, so an automatic check box toggles before the dialog
    // is notified.
    SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

std::string text_of(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    std::vector<wchar_t> buffer(static_cast<size_t>(GetWindowTextLengthW(control)) + 1);
    const int copied = GetWindowTextW(control, buffer.data(), static_cast<int>(buffer.size()));
    return str::to_utf8(std::wstring_view(buffer.data(), static_cast<size_t>(copied)));
}

}  // namespace dialog_testing
