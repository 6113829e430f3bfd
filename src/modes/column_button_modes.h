#pragma once
// The modes of a press on the column-header bar of a folder view: dragging a
// column's closing character sizes it; a click on a header button sorts by
// that column when the button comes up.
#include "gui/diff_window.h"
#include "modes/move_modes.h"

// Button states in the low three bits of a column's flags.
namespace column_button {
constexpr uint16_t Mask = 0x7;
constexpr uint16_t Released = 0x1;
constexpr uint16_t Highlighted = 0x2;
constexpr uint16_t Pressed = 0x4;
}  // namespace column_button

class ButtonSizeMode final : public MoveMode {
public:
    // `hit` names a column of the model's items, which outlive the mode.
    ButtonSizeMode(IModeHost& host, DispWindow& view, ItemSelection* model, const ColumnHit& hit, int32_t pressX);
    int64_t onMouseMove(const WinMsgContext& context) override;

private:
    ColumnHit hit_;
    int32_t anchorX_;
};

class ButtonPressMode final : public MoveMode {
public:
    // The column shows pressed.
    ButtonPressMode(IModeHost& host, DispWindow& view, ItemSelection* model, const ColumnHit& hit);
    int64_t handleMessage(UINT message, const WinMsgContext& context) override;
    int64_t onMouseMove(const WinMsgContext&) override { return 1; }
    void onCaptureLost() override;

private:
    ColumnHit hit_;
};
