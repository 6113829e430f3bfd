#pragma once
// The program's one top-level window: its class, its placement on a monitor,
// the routing of each message to the input modes and then to its own
// handlers, the scroll bars and the menu state.
#include <windows.h>

#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gui/disp_window_host.h"
#include "gui/message_hold.h"
#include "gui/scroll_bar_handle.h"
#include "gui/wheel_steps.h"
#include "gui/window.h"
#include "cursor_kind.h"
#include "win_mode_list.h"

class DispWindow;
class ItemSelection;
class NorvoOptions;

// Registers the class "NORVO". Throws std::system_error "RegisterClassExA
// failed" for any failure but an existing class.
void registerMainWindowClass(HINSTANCE instance);

class MainWindow : public Window {
public:
    // Creates and shows the window on its saved placement, fitted onto the
    // nearest monitor. Throws WindowsException when no window can be created.
    MainWindow(HINSTANCE instance, int showCommand, NorvoOptions& options);
    ~MainWindow() override;

    int64_t handleMessage(UINT message, const WinMsgContext& context) override;
    int64_t onCommand(const WinMsgContext& context) override;
    bool doubleBuffered() const override { return true; }
    void paint(DeviceContext& target) override;

    void setCursorKind(CursorKind kind);
    // Arrow cursor, and the capture released without ending the newest mode.
    void endCapture();
    void pushMode(std::shared_ptr<WinMode> mode) { modes_.push_front(std::move(mode)); }
    const std::list<std::shared_ptr<WinMode>>& modes() const { return modes_; }

    // The view's way to this window: repaints, scroll bars and boxes.
    IDispWindowHost& host() { return *host_; }
    const IScrollOptions& scrollOptions() const { return *scrollOptions_; }
    // What progress dialogs keep from this window while they pump.
    MessageHold& messageHold() { return hold_; }

    // The comparison view; made with the window.
    DispWindow* view() const { return view_.get(); }
    // The pair shown: the top of the stack of compared pairs.
    ItemSelection& currentSelection() { return *selections_.back(); }

    // The paths start-up was given (UTF-8); a right path alone is ignored.
    void openStartPaths(std::string_view left, std::string_view right);
    // Loads and compares the current pair and shows it: 0, or -1 on failure
    // (a warning names the reason unless the user aborted).
    int compareCurrent();
    // Sets the view up for the current pair after a comparison.
    void showResult();
    // The separator back to the middle of the client area.
    void centreSeparator();

    // Set by start-up when two paths were given: Esc then closes the window.
    bool startedWithPair = false;
    std::string title = "Corvanta";

private:
    int64_t dispatchMessage(UINT message, const WinMsgContext& context);
    void onCreate();
    void onMove();
    bool onSize(const WinMsgContext& context);
    void onDestroy();
    void onClose();
    void onInitMenuPopup();
    void onSettingChange();
    void onMouseWheel(const WinMsgContext& context);
    void onVScroll(const WinMsgContext& context);
    void onHScroll(const WinMsgContext& context);
    void onBgdProgress();
    // The newest mode ends on that loss; the window shows the arrow again.
    void endModeOn(ModeLoss loss);
    bool onTimer(const WinMsgContext& context);
    void setMenuChecks();
    void repaint();

    class NorvoScrollOptionsAdapter;
    class MainWindowDispWindowHost;

    NorvoOptions& options_;
    std::unique_ptr<IScrollOptions> scrollOptions_;
    std::unique_ptr<IDispWindowHost> host_;
    WinModeList modes_;
    // Set while the modes release the capture themselves.
    bool releasingCapture_ = false;
    std::vector<std::unique_ptr<ItemSelection>> selections_;
    std::unique_ptr<DispWindow> view_;
    WheelSteps wheel_;
    // The refresh timer of background hashing.
    bool timerRunning_ = false;
    bool progressSeen_ = false;
    bool resultsChanged_ = false;
    ScrollBarHandle vertical_{nullptr, SB_VERT, 0};
    ScrollBarHandle horizontal_{nullptr, SB_HORZ, 0};
    CursorKind cursorKind_ = CursorKind::Arrow;
    MessageHold hold_;
    bool constructing_ = true;
};
