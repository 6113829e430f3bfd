#pragma once
// "Go to Line": asks for a line number for the comparison view.
#include "dlg/dialog.h"

#include <cstdint>
#include <string_view>

// The typed line as the dialog reads it: strtol's way with 32-bit limits,
// and 0 (do not move) for anything that is not a positive number.
int32_t parse_goto_line(std::string_view text);

class GotoLineDialog : public Dialog {
public:
    static constexpr uint16_t kTemplateId = 13;
    static constexpr int kLineId = 255;

    explicit GotoLineDialog(Window* owner);
    ~GotoLineDialog() override;

    int onInitDialog() override;
    int onCommand(int id, int notifyCode) override;

    // After IDOK the line asked for, 0 when none; 0 after Cancel.
    int32_t line = 0;

private:
    GotoLineDialog* previousLive_ = nullptr;
};
