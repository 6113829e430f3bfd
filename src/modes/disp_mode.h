#pragma once
// The input mode of a shown comparison: turns the mouse and the keyboard
// over the view into view operations (caret, scrolling, sides, matching
// areas, folder columns, opening rows), starts marking and dragging, and
// opens the shell's menu of an entry or a short menu of view commands. It
// stays at the bottom of the mode list while the modes it starts come and go.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "modes/win_mode.h"

class DispWindow;
class IContextMenuService;
class IDispModeHost;
class IFileSystem;
class ItemSelection;

// What a marking or dragging mode is asked for.
struct MarkingRequest {
    enum class Kind { MouseMark, KeyboardMark, Drag };
    Kind kind = Kind::MouseMark;
    int32_t sides = 0;     // marked_side bits: the sides marked, or the side dragged
    int32_t viewRow = -1;  // keyboard marking: the caret's view position
    WPARAM key = 0;        // keyboard marking: the key that started it
};
// Makes the mode; null when there is none to make.
using MarkingModeFactory = std::function<std::shared_ptr<WinMode>(const MarkingRequest&)>;
// Offers "Copy status line" at the screen point; true when it was chosen.
using StatusLineMenu = std::function<bool(HWND owner, POINT screen)>;

class DispMode final : public WinMode {
public:
    // Nothing is owned; all of it outlives the mode.
    DispMode(IDispModeHost& host, DispWindow& view, ItemSelection* model, IContextMenuService& contextMenu,
             IFileSystem& fileSystem, MarkingModeFactory marking = {});

    int64_t handleMessage(UINT message, const WinMsgContext& context) override;
    int64_t onMouseMove(const WinMsgContext& context) override;
    int64_t onLButtonDown(const WinMsgContext& context) override;
    int64_t onLButtonDblClk(const WinMsgContext& context) override;
    int64_t onRButtonDown(const WinMsgContext& context) override;
    int64_t onKeyDown(const WinMsgContext& context) override;
    int64_t onEnter(const WinMsgContext& context) override;
    int64_t onEscape(const WinMsgContext& context) override;

    // Puts the mode in front; 1.
    int64_t pushMode(std::shared_ptr<WinMode> mode);
    // The two right-click actions, run once a right press proves a click.
    void handleContextMenuRightDown(const WinMsgContext& context);
    void showCommandMenu(const WinMsgContext& context);
    // Shows or hides the matching areas, keeping the row at that view
    // position where it is on screen; it becomes the caret on `sides`.
    void toggleMatchingAt(int32_t viewRow, int32_t sides);

    // The mouse hint or shell help text last set.
    const std::string& hint() const { return hint_; }
    // Tests answer the status bar's menu themselves.
    void setStatusLineMenu(StatusLineMenu menu) { statusLineMenu_ = std::move(menu); }

private:
    bool moveCaret(WPARAM key, int32_t viewRow);
    // A right click on the status bar: its text onto the clipboard when chosen.
    void offerStatusLineCopy(const WinMsgContext& context);
    void sideKey(int32_t side);
    bool folderView() const;
    bool sideFolderLike(int32_t side) const;
    void repaint();

    IDispModeHost& host_;
    DispWindow& view_;
    ItemSelection* model_;
    IContextMenuService& contextMenu_;
    IFileSystem& fileSystem_;
    MarkingModeFactory marking_;
    StatusLineMenu statusLineMenu_;
    std::string hint_;
};
