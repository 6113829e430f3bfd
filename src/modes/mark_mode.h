#pragma once
// Marking rows: with the left button held (the mark follows the mouse and
// the view scrolls while it points above or below the rows), or with Shift
// and the navigation keys. The mark ends in order: start before end.
#include <cstdint>
#include <utility>

#include "modes/win_mode.h"

class DispWindow;
class IModeHost;
class ItemSelection;

class MarkMode final : public WinMode {
public:
    // Mouse marking on `sides` (marked_side bits); the view mode has set the
    // first mark and captured the mouse.
    MarkMode(IModeHost& host, DispWindow& view, ItemSelection* model, int32_t sides);
    // Keyboard marking from the caret at view position `caretViewRow`,
    // moved at once by the key of `key`.
    MarkMode(IModeHost& host, DispWindow& view, ItemSelection* model, int32_t caretViewRow, const WinMsgContext& key);

    int64_t handleMessage(UINT message, const WinMsgContext& context) override;
    int64_t onMouseMove(const WinMsgContext& context) override;
    int64_t onKeyDown(const WinMsgContext& context) override;
    bool endsOnCaptureLoss() const override { return keyboard_ == 0; }
    void onCaptureLost() override { putMarkInOrder(); }
    // The Shift key-up goes to whichever window has the focus then.
    bool endsOnFocusLoss() const override { return keyboard_ != 0; }
    void onFocusLost() override { putMarkInOrder(); }

    // View positions of the mark's first and last rows: 0 and `visibleRows`
    // for rows off screen.
    std::pair<int32_t, int32_t> viewRange(int32_t visibleRows) const;
    // The table row under the mouse, or the last shown row when it points
    // below them; -1 for none.
    int32_t rowUnderMouse(bool hide, int32_t visibleRows, int32_t last, const WinMsgContext& context);
    bool byKeyboard() const { return keyboard_ != 0; }

private:
    void finish();
    void putMarkInOrder();
    void switchSides(WPARAM key);
    // Moves the mark's end up to `limit` shown rows (down when `down`); the
    // number of rows moved.
    int32_t walk(int32_t& row, bool down, int32_t limit, bool hide);
    void repaint();
    bool hidden() const;

    IModeHost& host_;
    DispWindow& view_;
    ItemSelection* model_;
    int32_t sides_;
    int32_t keyboard_ = 0;
    int32_t caretViewRow_ = -1;
};
