/*
 * Runs the program's main window: it registers the class, creates the window at its remembered
 * place, and turns Windows messages into calls on the view. CreateWindowExA delivers WM_CREATE
 * while the constructor is still running, and there onCreate builds the first selection and the
 * view that draws it. Later messages pass through hold_, then the modes, then dispatchMessage.
 * Menu commands for moving about are sent on as scroll messages, so they share the code of the
 * scroll bars. Moves and resizes are written into the caller's options, which are saved when the
 * window is destroyed.
 */
#include "main_window.h"

#include <shellapi.h>

#include <algorithm>
#include <system_error>

#include "bgd/bgd_queue.h"
#include "command_ids.h"
#include "compare/item_selection.h"
#include "gui/device_context.h"
#include "gui/disp_window.h"
#include "view/scroll_context.h"
#include "gui/vertical_scroll.h"
#include "view/horizontal_scroll.h"
#include "settings/history_list.h"
#include "util/status_io.h"
#include "norvo_options.h"
#include "util/locale_settings.h"
#include "gui/message_box.h"
#include "util/windows_exception.h"
#include "gui/window_placement.h"

namespace {

// One name for three things: the window class, its menu resource and its icon resource. Changing
// it means renaming both resources too.
constexpr char kClassName[] = "NORVO";

// The refresh timer of background hashing.
constexpr UINT_PTR hash_timer_id = 1;
// In milliseconds: while the timer runs, background hashing refreshes the view about ten times a
// second at most, however many progress messages arrive.
constexpr UINT hash_timer_ms = 100;


// MF_BYCOMMAND finds the id in submenus as well, so the handle of the menu bar is enough.
void check_item(HMENU menu, UINT id, bool checked) {
    CheckMenuItem(menu, id, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

void enable_item(HMENU menu, UINT id, bool enabled) {
    EnableMenuItem(menu, id, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

}  // namespace

// Keeps a reference and reads the options afresh at each call, so a changed tab size or flag
// counts from the next scroll on. The options must outlive the window.
class MainWindow::NorvoScrollOptionsAdapter final : public IScrollOptions {
public:
    explicit NorvoScrollOptionsAdapter(const NorvoOptions& options) : options_(options) {}
    int16_t tabSize() const override { return options_.compare.tabSize; }
    bool showsMatchingAreas() const override { return (options_.compare.flags & compare_flags::ShowMatching) != 0; }

private:
    const NorvoOptions& options_;
};

// The view's way back to its window: repainting, scroll bars, message boxes. It keeps only a
// reference to the window and reads hwnd_ at each call, which is why the constructor can make it
// before the window exists.
class MainWindow::MainWindowDispWindowHost final : public IDispWindowHost {
public:
    explicit MainWindowDispWindowHost(MainWindow& window) : window_(window) {}
    void invalidate(const RECT* rect) override {
        // InvalidateRect with a null handle would invalidate every window on the screen, so a call
        // without a window is dropped.
        if (window_.hwnd_ != nullptr)
            InvalidateRect(window_.hwnd_, rect, FALSE);
    }
    void scroll(int dx, int dy, const RECT* clip) override { ScrollWindow(window_.hwnd_, dx, dy, nullptr, clip); }
    void beep() override { MessageBeep(MB_OK); }
    LRESULT sendMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        return SendMessageA(window_.hwnd_, message, wParam, lParam);
    }
    int messageBox(std::string_view text, std::string_view caption, UINT flags) override {
        return win::message_box(window_.hwnd_, text, caption, flags);
    }
    HWND hwnd() override { return window_.hwnd_; }
    void setVScroll(int32_t max, int32_t pos) override { window_.vertical_.set(max, pos); }
    void setVScrollPos(int32_t pos) override { window_.vertical_.setPos(pos); }
    void setHScroll(int32_t max, int32_t pos) override { window_.horizontal_.set(max, pos); }
    void setHScrollPos(int32_t pos) override { window_.horizontal_.setPos(pos); }

private:
    MainWindow& window_;
};

// Must run before a MainWindow is made, as CreateWindowExA looks the class up by name. A second
// call does no harm: the class already existing is no error, and any other failure throws.
void registerMainWindowClass(HINSTANCE instance) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    // CS_DBLCLKS is needed for double clicks to arrive at all, among them the right one that
    // dispatchMessage turns into a command. The two redraw styles invalidate the whole client area
    // when its size changes.
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = &Window::windowProc;
    wc.cbWndExtra = 8;
    wc.hInstance = instance;
    wc.hIcon = static_cast<HICON>(LoadImageA(instance, kClassName, IMAGE_ICON, 0, 0, LR_SHARED | LR_DEFAULTSIZE));
    if (wc.hIcon == nullptr)
        wc.hIcon = LoadIconA(nullptr, MAKEINTRESOURCEA(32512) /* IDI_APPLICATION */);
    wc.hIconSm = wc.hIcon;
    wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512) /* IDC_ARROW */);
    // Windows erases nothing with this brush, which avoids flicker but leaves paint() to cover the
    // whole client area.
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    wc.lpszMenuName = kClassName;
    wc.lpszClassName = kClassName;
    if (RegisterClassExA(&wc) == 0) {
        const DWORD error = GetLastError();
        if (error != ERROR_CLASS_ALREADY_EXISTS)
            throw std::system_error(static_cast<int>(error), std::system_category(), "RegisterClassExA failed");
    }
}

// The adapter and the host are made in the initialiser list because onCreate, called from within
// CreateWindowExA, passes both to the view.
MainWindow::MainWindow(HINSTANCE instance, int showCommand, NorvoOptions& options)
    : Window(instance),
      options_(options),
      scrollOptions_(std::make_unique<NorvoScrollOptionsAdapter>(options)),
      host_(std::make_unique<MainWindowDispWindowHost>(*this)) {
    // The saved place may lie on a monitor that is gone or has shrunk. The fitted values go back
    // into the options, so they are also what gets saved if the window is never moved.
    WindowPlacement placement{options_.xLeft, options_.yTop, options_.cxWidth, options_.cyHeight};
    fit_to_work_area(placement, work_area_near(placement));
    options_.xLeft = placement.xLeft;
    options_.yTop = placement.yTop;
    options_.cxWidth = placement.cxWidth;
    options_.cyHeight = placement.cyHeight;

    HWND created = CreateWindowExA(0, kClassName, title.c_str(), WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL,
                                   placement.xLeft, placement.yTop, placement.cxWidth, placement.cyHeight, nullptr,
                                   nullptr, instance, this);
    // A program without its window has failed: report it rather than end
    // quietly as if the user had closed it.
    if (created == nullptr)
        throw WindowsException(WinError::fromLastError(), "The main window could not be created");

    setMenuChecks();
    DragAcceptFiles(hwnd_, TRUE);
    // Cleared before ShowWindow so that the WM_SIZE it causes reaches the view. Until then onSize
    // ignores sizes, since one arriving earlier would overwrite the saved options_.zoomed before
    // the next line reads it.
    constructing_ = false;
    ShowWindow(hwnd_, options_.zoomed ? SW_SHOWMAXIMIZED : showCommand);
    UpdateWindow(hwnd_);
}

MainWindow::~MainWindow() {
    // The view holds a pointer to the current selection, so it goes before the selections do.
    modes_.clear();
    view_.reset();
    selections_.clear();
}

void MainWindow::setMenuChecks() {
    HMENU menu = GetMenu(hwnd_);
    if (menu == nullptr)
        return;
    check_item(menu, IDM_LINE_NUMBERS, options_.compare.flags & compare_flags::LineNumbers);
    // The menu item says the opposite of the flag: it is checked when ShowMatching is off.
    check_item(menu, IDM_HIDE_MATCHING, (options_.compare.flags & compare_flags::ShowMatching) == 0);
    check_item(menu, IDM_INLINE_DIFFERENCES, options_.compare.flags & compare_flags::InlineDifferences);
    check_item(menu, IDM_AUTO_ADJUST_COLUMNS, options_.compare.dirFlags & dir_flags::AutoColumns);
    check_item(menu, IDM_AUTO_UPDATE_CHECK, options_.updateCheck);
}

// System cursors are loaded from a null instance, the program's own from instance_. SetCursor
// changes the shape at once, without waiting for the mouse to move.
void MainWindow::setCursorKind(CursorKind kind) {
    cursorKind_ = kind;
    LPCSTR resource = MAKEINTRESOURCEA(32512);  // IDC_ARROW
    HINSTANCE from = nullptr;
    switch (kind) {
    case CursorKind::SizeWestEast: resource = MAKEINTRESOURCEA(32644); break;  // IDC_SIZEWE
    case CursorKind::SizeNorthSouth: resource = MAKEINTRESOURCEA(32645); break;  // IDC_SIZENS
    case CursorKind::TextBeam: resource = MAKEINTRESOURCEA(32513); break;  // IDC_IBEAM
    case CursorKind::Drag: resource = "CURSOR_DRAG"; from = instance_; break;
    case CursorKind::NoDrop: resource = "CURSOR_NO"; from = instance_; break;
    case CursorKind::Wait: resource = MAKEINTRESOURCEA(32514); break;  // IDC_WAIT
    case CursorKind::Arrow: break;
    }
    SetCursor(LoadCursorA(from, resource));
}

void MainWindow::endCapture() {
    setCursorKind(CursorKind::Arrow);
    // ReleaseCapture sends WM_CAPTURECHANGED before it returns. The flag tells dispatchMessage
    // that the window gave the capture up itself, so that no mode is ended as if it had lost it.
    releasingCapture_ = true;
    ReleaseCapture();
    releasingCapture_ = false;
}

// When no mode was ended, the cursor and the picture stay as they are.
void MainWindow::endModeOn(ModeLoss loss) {
    if (!endNewestModeOn(modes_, loss))
        return;
    setCursorKind(CursorKind::Arrow);
    InvalidateRect(hwnd_, nullptr, FALSE);
}

// The order matters: a message that hold_ keeps reaches neither the modes nor the window, and a
// nonzero answer from the modes stops the window's own handling.
int64_t MainWindow::handleMessage(UINT message, const WinMsgContext& context) {
    if (hold_.keepWhilePumping(hwnd_, message, static_cast<WPARAM>(context.wParam),
                               static_cast<LPARAM>(context.lParam)))
        return 0;
    if (const int64_t result = offerToModes(modes_, message, context); result != 0)
        return result;
    return dispatchMessage(message, context);
}

// Returns 0 for a message dealt with here and 1 for one that is not. The handlers returning bool
// are mapped the same way, true to 0.
int64_t MainWindow::dispatchMessage(UINT message, const WinMsgContext& context) {
    switch (message) {
    case WM_CREATE: onCreate(); return 0;
    case WM_RBUTTONDBLCLK: SendMessageA(hwnd_, WM_COMMAND, IDM_BACK_TO_OVERVIEW, 0); return 0;
    case WM_MOVE: onMove(); return 0;
    case WM_SIZE: return onSize(context) ? 0 : 1;
    case WM_DESTROY: onDestroy(); return 0;
    case WM_INITMENUPOPUP: onInitMenuPopup(); return 0;
    case WM_SETTINGCHANGE: onSettingChange(); return 0;
    case WM_MOUSEWHEEL: onMouseWheel(context); return 0;
    case WM_VSCROLL: onVScroll(context); return 0;
    case WM_HSCROLL: onHScroll(context); return 0;
    case WM_APP_BGD_PROGRESS: onBgdProgress(); return 0;
    case WM_TIMER: return onTimer(context) ? 0 : 1;
    case WM_CLOSE: onClose(); return 0;
    case WM_CAPTURECHANGED:
        if (!releasingCapture_)
            endModeOn(ModeLoss::Capture);
        return 0;
    // Answers 1 although it acts, like a message without a case here.
    case WM_KILLFOCUS: endModeOn(ModeLoss::Focus); return 1;
    case WM_KEYUP:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK: return 0;
    default: return 1;
    }
}

// Only the low word is the command; the high word tells a menu from an accelerator key and is
// ignored. Scroll codes are sent in the low word of wParam, where onVScroll and onHScroll read
// them.
int64_t MainWindow::onCommand(const WinMsgContext& context) {
    switch (LOWORD(context.wParam)) {
    case IDM_EXIT: SendMessageA(hwnd_, WM_CLOSE, 0, 0); return 0;
    case IDM_CENTER_SEPARATOR: centreSeparator(); return 0;
    case IDM_TOP: SendMessageA(hwnd_, WM_VSCROLL, SB_TOP, 0); return 0;
    case IDM_BOTTOM: SendMessageA(hwnd_, WM_VSCROLL, SB_BOTTOM, 0); return 0;
    case IDM_NEXT_DIFFERENCE: SendMessageA(hwnd_, WM_VSCROLL, scroll_next_difference, 0); return 0;
    case IDM_PREVIOUS_DIFFERENCE: SendMessageA(hwnd_, WM_VSCROLL, scroll_previous_difference, 0); return 0;
    case IDM_SCROLL_LEFT: SendMessageA(hwnd_, WM_HSCROLL, HorizontalScroll::ScrollLeft, 0); return 0;
    case IDM_SCROLL_RIGHT: SendMessageA(hwnd_, WM_HSCROLL, HorizontalScroll::ScrollRight, 0); return 0;
    case IDM_LINE_START: SendMessageA(hwnd_, WM_HSCROLL, HorizontalScroll::LineStart, 0); return 0;
    case IDM_LINE_END: SendMessageA(hwnd_, WM_HSCROLL, HorizontalScroll::LineEnd, 0); return 0;
    default: return 1;
    }
}

void MainWindow::paint(DeviceContext& target) {
    if (view_) {
        view_->paint(target);
        return;
    }
    // Without a view the area must still be filled, as the class brush paints nothing.
    RECT client{};
    GetClientRect(hwnd_, &client);
    target.fillRect(client, GetSysColor(COLOR_WINDOW));
}

void MainWindow::onCreate() {
    // The scroll bars get their window before the view exists, because the view can reach them
    // through the host as soon as it lays itself out.
    vertical_.window = hwnd_;
    horizontal_.window = hwnd_;
    // currentSelection() below needs at least one selection to return.
    if (selections_.empty())
        selections_.push_back(std::make_unique<ItemSelection>(options_.compare));
    view_ = std::make_unique<DispWindow>(hwnd_, options_, *host_, *scrollOptions_);
    view_->setModel(&currentSelection());
    view_->resetForModel();
    view_->relayout();
}

// UpdateWindow paints now rather than when the message queue runs empty.
void MainWindow::repaint() {
    InvalidateRect(hwnd_, nullptr, FALSE);
    UpdateWindow(hwnd_);
}

// Without a left path nothing happens, even if a right one is given. With only a left path, the
// right side is set to empty and the right history is left alone.
void MainWindow::openStartPaths(std::string_view left, std::string_view right) {
    if (left.empty())
        return;
    ItemSelection& selection = currentSelection();
    const std::string rightPath = right.empty() ? std::string() : std::string(right);
    selection.setPaths(left, rightPath, left, rightPath);
    if (options_.leftHistory) {
        options_.leftHistory->current = std::string(left);
        options_.leftHistory->add(std::string(left));
    }
    if (!right.empty() && options_.rightHistory) {
        options_.rightHistory->current = rightPath;
        options_.rightHistory->add(rightPath);
    }
}

// Returns 0 when the comparison succeeded and -1 otherwise. Needs the view, so the window must
// have been created.
int MainWindow::compareCurrent() {
    ItemSelection& selection = currentSelection();
    // The view is emptied first, so that it keeps no rows of the old result while analyze works on
    // the selection.
    view_->setRowCount(0);
    view_->setFirstColumn(0);
    view_->resetHashing();
    selection.setMark(-1, -1, 0);
    StatusIO& status = NullStatusIO::instance();
    const bool ok = selection.analyze(status);
    // An aborted run ends without a message; a failed one gives its reason. Either way showResult
    // then rebuilds the view from what the selection holds.
    if (!ok && !status.aborted()) {
        const std::string reason = selection.errorText().empty() ? std::string("aborted!") : selection.errorText();
        host_->messageBox("The comparison could not be completed.\n\n" + reason, title, MB_ICONWARNING);
        SendMessageA(hwnd_, WM_COMMAND, IDM_BACK_TO_OVERVIEW, 0);
    }
    showResult();
    return ok ? 0 : -1;
}

void MainWindow::showResult() {
    view_->setModel(&currentSelection());
    view_->resetForModel();
    view_->relayout();
    view_->refreshStatus();
    repaint();
}

void MainWindow::centreSeparator() {
    ViewMetrics& metrics = view_->metrics();
    const int32_t centre = metrics.clientWidth / 2;
    if (centre != metrics.separatorX) {
        metrics.separatorX = centre;
        InvalidateRect(hwnd_, nullptr, FALSE);
    }
    // Sent even when the separator already stood in the middle.
    SendMessageA(hwnd_, WM_HSCROLL, HorizontalScroll::LineStart, 0);
}

void MainWindow::onMouseWheel(const WinMsgContext& context) {
    if (!view_)
        return;
    // The high word is signed: 65,416 (0xFF88) is -120, one notch towards the user. Without the
    // cast it would be a huge step the other way.
    const auto delta = static_cast<int16_t>(HIWORD(context.wParam));
    const int32_t rows =
        wheel_.rows(delta, (LOWORD(context.wParam) & MK_CONTROL) != 0, view_->metrics().rowsPerPage);
    if (rows == 0)
        return;
    view_->scrollVertical(rows, false);
    UpdateWindow(hwnd_);
}

void MainWindow::onVScroll(const WinMsgContext& context) {
    if (!view_ || view_->model() == nullptr)
        return;
    const int code = LOWORD(context.wParam);
    // The 16-bit position of the message wraps beyond 65,535 rows.
    const int32_t position = vertical_.trackPos(HIWORD(context.wParam));
    const VerticalScroll step = VerticalScroll::compute(view_->scrollContext(), code, position);
    if (step.resetColumn)
        view_->setFirstColumn(0);
    if (step.nothingFound)
        view_->beep();
    view_->scrollVertical(step.rows, step.force);
    UpdateWindow(hwnd_);
}

void MainWindow::onHScroll(const WinMsgContext& context) {
    if (!view_ || view_->model() == nullptr)
        return;
    // The message has 16 bits for the position here too: 70,000 would arrive as 4,464.
    const int32_t thumb = horizontal_.trackPos(HIWORD(context.wParam));
    const HorizontalScrollResult step =
        HorizontalScroll::compute(view_->scrollContext(), LOWORD(context.wParam), thumb);
    // An unchanged column, as at either end, costs no repaint.
    if (step.firstColumn == view_->firstColumn())
        return;
    view_->setFirstColumn(step.firstColumn);
    InvalidateRect(hwnd_, nullptr, FALSE);
    horizontal_.setPos(step.firstColumn);
    UpdateWindow(hwnd_);
}

// Refreshes at once for the first message and starts the timer; while that runs, messages only set
// flags. With messages at 0, 30 and 60 ms, the view is refreshed at 0 and again at the tick near
// 100, which covers the last two.
void MainWindow::onBgdProgress() {
    if (!view_)
        return;
    progressSeen_ = true;
    // Asked at every message, also while the timer runs; a yes stays in resultsChanged_ until a
    // refresh takes it.
    if (view_->queue().takeProgressMessage())
        resultsChanged_ = true;
    if (timerRunning_)
        return;
    const bool changed = resultsChanged_;
    progressSeen_ = resultsChanged_ = false;
    view_->onHashTimer(changed);
    SetTimer(hwnd_, hash_timer_id, hash_timer_ms, nullptr);
    timerRunning_ = true;
}

bool MainWindow::onTimer(const WinMsgContext& context) {
    if (context.wParam != hash_timer_id || !view_)
        return false;
    // The timer stops itself at a tick that finds no news, an idle queue and no progress left to
    // show. The next progress message starts it again.
    if (!progressSeen_ && !resultsChanged_ && !view_->queue().busy() && view_->hashProgress().empty()) {
        KillTimer(hwnd_, hash_timer_id);
        timerRunning_ = false;
        return true;
    }
    // The flags are copied and cleared before the call, so that news noted during it is kept for
    // the next tick.
    const bool changed = resultsChanged_;
    progressSeen_ = resultsChanged_ = false;
    view_->onHashTimer(changed);
    return true;
}

void MainWindow::onMove() {
    // A maximised or minimised window has a position of its own (minimised, far off the screen)
    // that must not replace the normal one.
    if (IsZoomed(hwnd_) || IsIconic(hwnd_))
        return;
    // The outer position itself, as CreateWindowEx takes it back at the next
    // start: a position rebuilt from frame metrics drifts with every start.
    RECT outer{};
    if (GetWindowRect(hwnd_, &outer)) {
        options_.xLeft = outer.left;
        options_.yTop = outer.top;
    }
}

bool MainWindow::onSize(const WinMsgContext& context) {
    // A size of 0 x 0, as a minimised window reports, would leave the view no room to lay out.
    if (constructing_ || context.lParam == 0)
        return true;
    if (IsIconic(hwnd_))
        return false;
    options_.zoomed = IsZoomed(hwnd_) ? 1 : 0;
    RECT outer{};
    // The size is saved only when not maximised, so the next start knows both the normal size and
    // the state. It is the outer size, as CreateWindowExA takes it, while the view gets the client
    // size from the message.
    if (!options_.zoomed && GetWindowRect(hwnd_, &outer)) {
        options_.cxWidth = outer.right - outer.left;
        options_.cyHeight = outer.bottom - outer.top;
    }
    // Every resize puts the separator back in the middle.
    if (view_)
        view_->resize(LOWORD(context.lParam), HIWORD(context.lParam));
    return true;
}

void MainWindow::onDestroy() {
    // The last moment to save: onMove and onSize have kept the options current until now.
    // PostQuitMessage then ends the message loop.
    options_.writeProfileInfo();
    PostQuitMessage(0);
}

void MainWindow::onClose() {
    DestroyWindow(hwnd_);
}

void MainWindow::onSettingChange() {
    // The new settings must be in place before the cached rows are dropped and painted again, or
    // the old formats would come back.
    LocaleSettings::replace(LocaleSettings::load());
    // Dates and numbers are formatted again with the new settings.
    if (view_)
        view_->rowCache().clearAll();
    InvalidateRect(hwnd_, nullptr, FALSE);
    UpdateWindow(hwnd_);
}

// Runs before a popup menu opens and sets its items from the present state.
void MainWindow::onInitMenuPopup() {
    HMENU menu = GetMenu(hwnd_);
    if (menu == nullptr)
        return;
    // A pair is loaded when both its sides were read.
    const bool loaded = !selections_.empty() && currentSelection().item(0).baseItem() != nullptr &&
                        currentSelection().item(1).baseItem() != nullptr;
    // One missing side is enough to grey all of these.
    for (UINT id : {IDM_UNDO, IDM_REDO, IDM_PASTE, IDM_CLEAR, IDM_SAVE_MODIFICATIONS, IDM_COPY, IDM_PRINT,
                    IDM_EXPORT_REPORT, IDM_BINARY_COMPARISON, IDM_FIND, IDM_FIND_NEXT, IDM_FIND_PREVIOUS,
                    IDM_GOTO_LINE, IDM_REFRESH, IDM_REVERIFY, IDM_SWAP_SIDES, IDM_CLOSE, IDM_SPLIT_SCREEN,
                    IDM_SPLIT_LEFT, IDM_SPLIT_RIGHT, IDM_CENTER_SEPARATOR, IDM_NEXT_DIFFERENCE,
                    IDM_PREVIOUS_DIFFERENCE, IDM_TOP, IDM_BOTTOM, IDM_SCROLL_LEFT, IDM_SCROLL_RIGHT,
                    IDM_LINE_START, IDM_LINE_END, IDM_ADJUST_COLUMNS, IDM_AUTO_ADJUST_COLUMNS, IDM_SYNCHRONIZE})
        enable_item(menu, id, loaded);
    const bool stacked = false;
    for (UINT id : {IDM_BACK_TO_OVERVIEW, IDM_NEXT_FILES, IDM_PREVIOUS_FILES})
        enable_item(menu, id, stacked);
    // Offered only when at least one converter rule is set.
    enable_item(menu, IDM_UNCONVERTED_VIEW, !options_.converterRules.empty());
}
