#pragma once
// Drives modal dialogs from inside their own loops: a thread timer, which
// every modal loop dispatches, runs each step once the window it waits for
// is shown. A step that opens another modal dialog lets the next steps run
// in that dialog's loop.
#include <windows.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace dialog_testing {

struct ScriptStep {
    // The window the step acts on; null while it is not there yet.
    std::function<HWND()> window;
    std::function<void(HWND)> act;
};

// The shown window of a dialog class's live object, or null.
template <class DialogClassT>
std::function<HWND()> shown_dialog() {
    return [] {
        auto* dialog = DialogClassT::live();
        if (dialog == nullptr || dialog->hwnd() == nullptr || !IsWindowVisible(dialog->hwnd()))
            return HWND{};
        return dialog->hwnd();
    };
}

class ModalScript {
public:
    explicit ModalScript(std::vector<ScriptStep> steps);
    ~ModalScript();
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;

    // True when every step ran. A step that waits too long for its window, or
    // a dialog still open long after the last step, fails the test and ends
    // the thread's dialogs, so the test goes on.
    bool finished() const noexcept { return next_ == steps_.size(); }

private:
    static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD);
    void step();

    // A step waits this many ticks at most for its window.
    static constexpr int kMaxWaitTicks = 1000;
    static constexpr UINT kTickMs = 20;

    std::vector<ScriptStep> steps_;
    size_t next_ = 0;
    int waited_ = 0;
    UINT_PTR timer_ = 0;
};

// Typing as the dialog sees it: the new text, then the edit notification.
void type_into(HWND dialog, int id, const std::string& utf8);
void click(HWND dialog, int id);
std::string text_of(HWND dialog, int id);

}  // namespace dialog_testing
