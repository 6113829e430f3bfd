#pragma once
// Dragging the marked lines of one side onto the same rows of the other:
// the cursor says whether they may be dropped where the mouse is, and a drop
// replaces the target side's lines of the marked rows (an edit with undo).
// The mark is cleared however the drag ends.
#include <cstdint>

#include "modes/cursor_kind.h"
#include "modes/win_mode.h"

class DispWindow;
class IModeHost;
class ItemSelection;

class DragMode final : public WinMode {
public:
    // `sides`: the marked_side bit of the side dragged from.
    DragMode(IModeHost& host, DispWindow& view, ItemSelection* model, int32_t sides);

    int64_t handleMessage(UINT message, const WinMsgContext& context) override;
    int64_t onMouseMove(const WinMsgContext& context) override;
    bool endsOnCaptureLoss() const override { return true; }
    void onCaptureLost() override;

    CursorKind cursor() const { return cursor_; }

private:
    void clearMark();

    IModeHost& host_;
    DispWindow& view_;
    ItemSelection* model_;
    int32_t sides_;
    CursorKind cursor_ = CursorKind::Arrow;
};
