#pragma once
// The "Edit Exclude Patterns" dialog: a pattern list shown one pattern per
// line in a resizable window. The edit box grows with the window and the
// buttons keep to its lower right corner; the last size holds for the rest
// of the run.
#include <windows.h>

#include <string>

#include "dlg/dialog.h"
#include "ux/help_topics.h"

class ExcludeEditDialog : public Dialog {
public:
    static constexpr uint16_t kTemplateId = 15;
    static constexpr int kPatternsId = 280;
    static constexpr int kHelpTopic = help_topic::SelectFiles;

    ExcludeEditDialog(Window* owner, std::string title, std::string text);
    ~ExcludeEditDialog() override;

    // Lays out on WM_SIZE and keeps the window at least its first size.
    INT_PTR dialogProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    int onInitDialog() override;
    int onCommand(int id, int notifyCode) override;
    int helpTopic() override { return kHelpTopic; }

    // The field's list before; after OK the lines joined with ";".
    const std::string& text() const noexcept { return text_; }

private:
    // Client coordinates measured when the dialog opened.
    struct Layout {
        RECT edit{};
        int editRightMargin = 0;
        int editBottomMargin = 0;
        RECT ok{};
        RECT cancel{};
        int okFromRight = 0;
        int okFromBottom = 0;
        SIZE minimumWindow{};
    };

    void measureLayout();
    void layOut();
    void rememberSize();
    RECT childRect(int controlId) const;

    std::string title_;
    std::string text_;
    bool layoutKnown_ = false;
    Layout layout_;
    ExcludeEditDialog* previousLive_ = nullptr;
};
