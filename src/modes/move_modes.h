#pragma once
// The modes that follow the mouse while a button is held: dragging the text
// sideways, dragging the rows, a right press that waits to see whether it
// becomes a drag, and dragging the pane separator. Each captures the mouse
// when built and ends when its button comes up or the capture is lost.
#include <cstdint>
#include <functional>

#include "modes/cursor_kind.h"
#include "modes/win_mode.h"

class DispWindow;
class IModeHost;
class ItemSelection;

class MoveMode : public WinMode {
public:
    // Sets the cursor kind and captures the mouse.
    MoveMode(IModeHost& host, DispWindow& view, ItemSelection* model, CursorKind cursor);

    // Presses swallowed, a release ends the capture and the mode.
    int64_t handleMessage(UINT message, const WinMsgContext& context) override;
    bool endsOnCaptureLoss() const override { return true; }

protected:
    IModeHost& host_;
    DispWindow& view_;
    ItemSelection* model_;
    int32_t value_ = 0;
};

// The right button held on the separator: the text follows the mouse sideways.
class MoveHorizontal : public MoveMode {
public:
    MoveHorizontal(IModeHost& host, DispWindow& view, ItemSelection* model, int32_t x);
    int64_t onMouseMove(const WinMsgContext& context) override;
};

// The right button held on the rows: they follow the mouse, so moving down
// scrolls towards the top of the table.
class MoveVertical : public MoveMode {
public:
    MoveVertical(IModeHost& host, DispWindow& view, ItemSelection* model, const WinMsgContext& press,
                 CursorKind cursor = CursorKind::SizeNorthSouth);
    int64_t onMouseMove(const WinMsgContext& context) override;

private:
    int32_t referenceY_;
};

// A right press in a folder view: released where it was pressed it runs its
// action (a menu) once; moved beyond the system's drag rectangle it scrolls
// the rows instead and runs nothing.
class RightClickDeferMode : public MoveVertical {
public:
    using Action = std::function<void(const WinMsgContext&)>;

    RightClickDeferMode(IModeHost& host, DispWindow& view, ItemSelection* model, const WinMsgContext& press,
                        Action action);
    int64_t handleMessage(UINT message, const WinMsgContext& context) override;
    int64_t onMouseMove(const WinMsgContext& context) override;
    bool moved() const { return moved_; }

private:
    WinMsgContext press_;
    Action action_;
    bool moved_ = false;
};

// The left button held on the separator.
class MoveSepLine : public MoveMode {
public:
    MoveSepLine(IModeHost& host, DispWindow& view, ItemSelection* model);
    int64_t onMouseMove(const WinMsgContext& context) override;
};
