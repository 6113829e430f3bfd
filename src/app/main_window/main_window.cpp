/*
 * Runs the main window: it turns window messages into work on one view, which shows the current
 * selection, the pair of items being compared. A message passes hold_ first, then the stack of
 * modes, and reaches dispatchMessage() only when no mode has answered it. Small nested adapters
 * give the view, the modes and the scroll code a narrow interface to the window. Hashing progress
 * and scroll bar drawing are gathered by two timers, and the check for files changed on disk waits
 * until no command or box holds the focus gate.
 */
#include "app/main_window/main_window.h"
#include "print/printer.h"

#include <shellapi.h>

#include <algorithm>
#include <system_error>

#include "app/command_ids.h"
#include "bgd/bgd_queue.h"
#include "bgd/hash_cache_file.h"
#include "compare/item_selection.h"
#include "conv/converter_engine.h"
#include "dlg/find_dialog.h"
#include "file/real_file_system.h"
#include "gui/bgd_progress_message.h"
#include "gui/device_context.h"
#include "gui/disp_window.h"
#include "gui/menu_items.h"
#include "gui/message_box.h"
#include "gui/vertical_scroll.h"
#include "gui/view_hit.h"
#include "gui/window_placement.h"
#include "item/base_item.h"
#include "modes/context_menu_service.h"
#include "modes/disp_mode.h"
#include "modes/disp_mode_host.h"
#include "modes/drag_mode.h"
#include "modes/empty_window.h"
#include "modes/mark_mode.h"
#include "settings/history_list.h"
#include "settings/norvo_options.h"
#include "util/locale_settings.h"
#include "util/status_io.h"
#include "util/str.h"
#include "util/windows_error.h"
#include "view/horizontal_scroll.h"
#include "view/scroll_context.h"

namespace {

// One name serves the window class, its menu and its icon, and DiffMain loads the accelerator
// table under the same text, so a new name here needs the resources changed as well.
constexpr char kClassName[] = "NORVO";

// The refresh timer of background hashing.
constexpr UINT_PTR hash_timer_id = 1;
constexpr UINT hash_timer_ms = 100;
// The scroll bars are drawn at most this often while the view scrolls.
constexpr UINT_PTR scroll_bar_timer_id = 2;
constexpr UINT scroll_bar_redraw_ms = 50;

// Menu commands that need both sides of a comparison loaded.
constexpr UINT kLoadedCommands[] = {
    IDM_COPY,
    IDM_PRINT,
    IDM_EXPORT_REPORT,
    IDM_BINARY_COMPARISON,
    IDM_FIND,
    IDM_FIND_NEXT,
    IDM_FIND_PREVIOUS,
    IDM_GOTO_LINE,
    IDM_REFRESH,
    IDM_REVERIFY,
    IDM_SWAP_SIDES,
    IDM_CLOSE,
    IDM_SPLIT_SCREEN,
    IDM_SPLIT_LEFT,
    IDM_SPLIT_RIGHT,
    IDM_CENTER_SEPARATOR,
    IDM_NEXT_DIFFERENCE,
    IDM_PREVIOUS_DIFFERENCE,
    IDM_TOP,
    IDM_BOTTOM,
    IDM_SCROLL_LEFT,
    IDM_SCROLL_RIGHT,
    IDM_LINE_START,
    IDM_LINE_END,
};

}  // namespace

// Reads the options at each call instead of copying them, so a changed tab size or ShowMatching
// flag counts from the next scroll step on.
class MainWindow::NorvoScrollOptionsAdapter final : public IScrollOptions {
public:
    explicit NorvoScrollOptionsAdapter(const NorvoOptions& options) : options_(options) {}
    int16_t tabSize() const override { return options_.compare.tabSize; }
    bool showsMatchingAreas() const override { return (options_.compare.flags & compare_flags::ShowMatching) != 0; }

private:
    const NorvoOptions& options_;
};

// What the view may ask of its window. A new scroll bar position is stored at once but drawn later
// through redrawScrollBarsSoon(), so fast scrolling does not pay for drawing the bars at every
// step.
class MainWindow::MainWindowDispWindowHost final : public IDispWindowHost {
public:
    explicit MainWindowDispWindowHost(MainWindow& window) : window_(window) {}
    void invalidate(const RECT* rect) override {
        // InvalidateRect with a null window would repaint all windows on the screen, so calls made
        // before this one exists are dropped.
        if (window_.hwnd_ != nullptr)
            InvalidateRect(window_.hwnd_, rect, FALSE);
    }
    void scroll(int dx, int dy, const RECT* clip) override { ScrollWindow(window_.hwnd_, dx, dy, nullptr, clip); }
    void beep() override { MessageBeep(MB_OK); }
    LRESULT sendMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        return SendMessageA(window_.hwnd_, message, wParam, lParam);
    }
    int messageBox(std::string_view text, std::string_view caption, UINT flags) override {
        // Closing the box gives the focus back to the window; the hold keeps that from starting
        // the file-change check in the middle of the caller's work.
        const FocusCheckGate::Hold box(window_.focusGate_);
        return win::message_box(window_.hwnd_, text, caption, flags);
    }
    HWND hwnd() override { return window_.hwnd_; }
    void setVScroll(int32_t max, int32_t pos) override { window_.vertical_.set(max, pos); }
    void setVScrollPos(int32_t pos) override {
        window_.vertical_.setPos(pos);
        window_.redrawScrollBarsSoon();
    }
    void setHScroll(int32_t max, int32_t pos) override { window_.horizontal_.set(max, pos); }
    void setHScrollPos(int32_t pos) override {
        window_.horizontal_.setPos(pos);
        window_.redrawScrollBarsSoon();
    }

private:
    MainWindow& window_;
};

// Until the shell menu is part of the window, a right click on an entry
// shows none (the view mode logs why).
class MainWindow::NoContextMenu final : public IContextMenuService {
public:
    bool show(HWND, const std::filesystem::path&, POINT) override {
        throw std::runtime_error("no shell context menu in this build");
    }
};

// Passes what the modes ask on to the window. The modes are given a reference to this object, so
// they have to be gone before it is; the window's destructor clears them first.
class MainWindow::MainWindowModeHost final : public IDispModeHost {
public:
    explicit MainWindowModeHost(MainWindow& window) : window_(window) {}
    HWND hwnd() const override { return window_.hwnd_; }
    void setCursorKind(CursorKind kind) override { window_.setCursorKind(kind); }
    void pushMode(std::shared_ptr<WinMode> mode) override { window_.pushMode(std::move(mode)); }
    void captureMouse() override { SetCapture(window_.hwnd_); }
    void endCapture() override { window_.endCapture(); }
    IDispWindowHost& viewHost() override { return *window_.host_; }
    void updateWindow() override { UpdateWindow(window_.hwnd_); }
    void sortByHeader(bool right, int32_t column) override { window_.sortByHeader(right, column); }
    void openRow(int32_t viewRow) override { window_.openRow(viewRow); }
    void centreSeparator() override { window_.centreSeparator(); }
    // A shell command may have changed the pair: read it again, asking
    // about unsaved edits first.
    void reloadPair() override {
        if (window_.mayLeavePair())
            window_.reloadPair(false);
    }
    bool startedWithPair() const override { return window_.startedWithPair; }
    size_t selectionCount() const override { return window_.selections_.size(); }
    void updateMenuStates() override { window_.onInitMenuPopup(); }
    std::string title() const override { return window_.title; }
    LRESULT sendMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        return SendMessageA(window_.hwnd_, message, wParam, lParam);
    }
    void postMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        PostMessageA(window_.hwnd_, message, wParam, lParam);
    }

private:
    MainWindow& window_;
};

// Must run before a MainWindow is built, because CreateWindowExA finds the class by its name. A
// failure throws, as no window can come up without the class.
void registerMainWindowClass(HINSTANCE instance) {
    WNDCLASSEXA wc{};
    // Without CS_DBLCLKS Windows would send no double-click messages, and the right double click
    // would not lead back to the overview.
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    wc.cbWndExtra = 8;
    wc.hInstance = instance;
    wc.hIcon = static_cast<HICON>(LoadImageA(instance, kClassName, IMAGE_ICON, 0, 0, LR_SHARED | LR_DEFAULTSIZE));
    // A missing icon resource does not stop the start: the stock application icon takes its place.
    if (wc.hIcon == nullptr)
        wc.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    wc.hIconSm = wc.hIcon;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    // The null brush keeps Windows from erasing before each paint, which would flicker. In return
    // paint() has to cover the client area itself, with or without a view.
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    wc.lpszMenuName = kClassName;
    wc.lpszClassName = kClassName;
    if (const std::error_code error = register_window_class(wc))
        throw std::system_error(error, "RegisterClassExA failed");
}

// CreateWindowExA sends WM_CREATE before it returns, and onCreate() builds the view from the
// hosts, the scroll options and the first selection. All of these must therefore be ready before
// the call, and so must the title, which is passed to it.
MainWindow::MainWindow(HINSTANCE instance, int showCommand, NorvoOptions& options)
    : Window(instance),
      options_(options),
      scrollOptions_(std::make_unique<NorvoScrollOptionsAdapter>(options)),
      host_(std::make_unique<MainWindowDispWindowHost>(*this)),
      modeHost_(std::make_unique<MainWindowModeHost>(*this)),
      noContextMenu_(std::make_unique<NoContextMenu>()),
      contextMenu_(noContextMenu_.get()),
      focusGate_([this] { return hwnd_ != nullptr && PostMessageA(hwnd_, WM_APP_FOCUS_CHECK, 0, 0) != 0; }) {
    selections_.push_front(newSelection());
    updateTitle();
    // The saved place may lie on a monitor that is no longer attached, so it is fitted to a work
    // area near it. The fitted values go back into the options, which are what is saved at the
    // end.
    WindowPlacement placement{options_.xLeft, options_.yTop, options_.cxWidth, options_.cyHeight};
    fit_to_work_area(placement, work_area_near(placement));
    options_.xLeft = placement.xLeft;
    options_.yTop = placement.yTop;
    options_.cxWidth = placement.cxWidth;
    options_.cyHeight = placement.cyHeight;

    HWND created =
        CreateWindowExA(0, kClassName, title.c_str(), WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL, placement.xLeft,
                        placement.yTop, placement.cxWidth, placement.cyHeight, nullptr, nullptr, instance, this);
    // A program without its window has failed: report it rather than end
    // quietly as if the user had closed it.
    if (created == nullptr)
        throw WindowsError::fromLastError("The main window could not be created");

    setMenuChecks();
    updateCheckMenuText();
    DragAcceptFiles(hwnd_, TRUE);
    // Until here onSize() ignores WM_SIZE. A size message handled earlier would store zoomed as 0,
    // as the window is not maximized yet, and ShowWindow below would then forget the maximized
    // start.
    constructing_ = false;
    // Only an empty stack gets the placeholder; a mode put there during creation stays.
    if (modes_.empty())
        modes_.push_front(std::make_shared<EmptyWindow>());
    ShowWindow(hwnd_, options_.zoomed ? SW_SHOWMAXIMIZED : showCommand);
    UpdateWindow(hwnd_);
}

// The order follows the pointers: the modes and the Find dialog were given the view, and the view
// was given the current selection, so each goes before what it uses.
MainWindow::~MainWindow() {
    modes_.clear();
    find_.reset();
    view_.reset();
    progress_.reset();
    selections_.clear();
}

void MainWindow::setMenuChecks() {
    HMENU menu = GetMenu(hwnd_);
    if (menu == nullptr)
        return;
    win::check_menu_item(menu, IDM_LINE_NUMBERS, options_.compare.flags & compare_flags::LineNumbers);
    // This item says the opposite of its flag: it is checked while ShowMatching is clear.
    win::check_menu_item(menu, IDM_HIDE_MATCHING, (options_.compare.flags & compare_flags::ShowMatching) == 0);
    win::check_menu_item(menu, IDM_INLINE_DIFFERENCES, options_.compare.flags & compare_flags::InlineDifferences);
    win::check_menu_item(menu, IDM_AUTO_ADJUST_COLUMNS, options_.compare.dirFlags & dir_flags::AutoColumns);
    win::check_menu_item(menu, IDM_AUTO_UPDATE_CHECK, options_.updateCheck);
}

void MainWindow::setCursorKind(CursorKind kind) {
    cursorKind_ = kind;
    LPCSTR resource = IDC_ARROW;
    // LoadCursorA finds the system cursors only with a null instance and the program's own only
    // with instance_, so a new kind must set the name and the source together.
    HINSTANCE from = nullptr;
    switch (kind) {
    case CursorKind::SizeWestEast: resource = IDC_SIZEWE; break;
    case CursorKind::SizeNorthSouth: resource = IDC_SIZENS; break;
    case CursorKind::TextBeam: resource = IDC_IBEAM; break;
    case CursorKind::Drag:
        resource = "CURSOR_DRAG";
        from = instance_;
        break;
    case CursorKind::NoDrop:
        resource = "CURSOR_NO";
        from = instance_;
        break;
    case CursorKind::Wait: resource = IDC_WAIT; break;
    case CursorKind::Arrow: break;
    }
    SetCursor(LoadCursorA(from, resource));
}

void MainWindow::endCapture() {
    setCursorKind(CursorKind::Arrow);
    // ReleaseCapture sends WM_CAPTURECHANGED before it returns. The flag marks this loss as
    // intended, so dispatchMessage() does not end the newest mode because of it.
    releasingCapture_ = true;
    ReleaseCapture();
    releasingCapture_ = false;
}

// A mode that survives this kind of loss keeps its cursor, and nothing is redrawn. Only after a
// mode has really ended does the arrow come back and the window get painted afresh.
void MainWindow::endModeOn(ModeLoss loss) {
    if (!endNewestModeOn(modes_, loss))
        return;
    setCursorKind(CursorKind::Arrow);
    InvalidateRect(hwnd_, nullptr, FALSE);
}

int64_t MainWindow::handleMessage(UINT message, const WinMsgContext& context) {
    // A message kept by hold_ is answered here at once and reaches neither the gate nor the modes.
    if (hold_.keepWhilePumping(hwnd_, message, static_cast<WPARAM>(context.wParam),
                               static_cast<LPARAM>(context.lParam)))
        return 0;
    // Whatever a message starts holds the file-change check off until it has
    // ended; the focus and the owed check themselves only ask the gate.
    std::optional<FocusCheckGate::Hold> busy;
    if (message != WM_SETFOCUS && message != WM_APP_FOCUS_CHECK)
        busy.emplace(focusGate_);
    // Every mode works on the one view, so the point is placed against it once.
    WinMsgContext placed = context;
    // Before onCreate() has built the view the hit stays as the caller gave it. It is computed for
    // all kinds of message, so it means something only where lParam really is a mouse position.
    if (view_) {
        const ItemSelection* shown = view_->model();
        const ViewHitSource source{view_->metrics(), view_->rowCache(), shown != nullptr ? shown->viewSide() : 0,
                                   view_->visibleRows(), view_->rowCount()};
        placed.hit = ViewHit::compute(source, static_cast<LPARAM>(context.lParam));
    }
    // Any answer but 0 from a mode is final; 0 lets the window handle the message itself.
    if (const int64_t result = offerToModes(modes_, message, placed); result != 0)
        return result;
    return dispatchMessage(message, placed);
}

// The window's own answers, for messages that no mode took. The result is 0 for a message dealt
// with here and 1 for one that is not; WM_KILLFOCUS gives 1 although it did its work.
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
    case WM_DROPFILES: onDropFiles(context); return 0;
    case WM_APP_UPDATE_RESULT: onUpdateResult(); return 0;
    case WM_ENABLE: onEnable(context.wParam != 0); return 0;
    case WM_TIMER: return onTimer(context) ? 0 : 1;
    case WM_CLOSE: onClose(); return 0;
    case WM_SETFOCUS: onSetFocus(); return 0;
    case WM_APP_FOCUS_CHECK:
        // The check the gate owes arrives as a posted message, and the gate decides on arrival
        // whether it is still due.
        if (focusGate_.takePosted())
            checkFilesChanged();
        return 0;
    case WM_CAPTURECHANGED:
        if (!releasingCapture_)
            endModeOn(ModeLoss::Capture);
        return 0;
    case WM_KILLFOCUS:
        endModeOn(ModeLoss::Focus);
        onKillFocus();
        return 1;
    default: break;
    }
    // The number of the Find message is registered at run time, so it cannot be a case label.
    if (message == FindDialog::findMessage() && find_) {
        find_->onFindMessage(reinterpret_cast<FINDREPLACEW*>(context.lParam));
        return 0;
    }
    switch (message) {
    case WM_KEYUP:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK: return 0;
    default: return 1;
    }
}

void MainWindow::paint(DeviceContext& target) {
    if (view_) {
        view_->paint(target);
        return;
    }
    RECT client{};
    GetClientRect(hwnd_, &client);
    // Needed because the window class has no background brush: without this fill, old pixels would
    // stay until a view exists.
    target.fillRect(client, GetSysColor(COLOR_WINDOW));
}

// Runs inside CreateWindowExA, before the constructor has finished. The scroll bars get their
// window first, because the view sets them through the host as soon as it is laid out.
void MainWindow::onCreate() {
    vertical_.window = hwnd_;
    horizontal_.window = hwnd_;
    if (selections_.empty())
        selections_.push_front(newSelection());
    view_ = std::make_unique<DispWindow>(hwnd_, viewSettings(), *host_, *scrollOptions_);
    // DiffMain hands the cache over only after the window exists, so a null pointer is normal
    // here.
    if (hashCache_ != nullptr)
        view_->attachHashCache(hashCache_, hash_cache_cap(options_.hashCacheMax));
    // The model comes first: the reset and the layout that follow work on the selection set here.
    view_->setModel(&currentSelection());
    view_->resetForModel();
    view_->relayout();
    find_ = std::make_unique<FindDialog>(hwnd_, instance_, view_.get(), options_.searchHistory.get());
}

// Replaces the whole stack, so a marking or dragging mode on top goes too. Only a pair with both
// sides loaded gets DispMode; otherwise EmptyWindow keeps the stack from being empty.
void MainWindow::installModeFor(ItemSelection& shown) {
    modes_.clear();
    if (!shown.bothSidesLoaded() || !view_) {
        modes_.push_front(std::make_shared<EmptyWindow>());
        return;
    }
    // The factory below keeps this plain pointer for as long as DispMode lives, so the modes must
    // be replaced before the selection is removed.
    ItemSelection* model = &shown;
    // The modes the view mode starts for marking and dragging lines.
    MarkingModeFactory marking = [this, model](const MarkingRequest& request) -> std::shared_ptr<WinMode> {
        switch (request.kind) {
        case MarkingRequest::Kind::MouseMark:
            return std::make_shared<MarkMode>(*modeHost_, *view_, model, request.sides);
        case MarkingRequest::Kind::KeyboardMark: {
            // MarkMode expects a key message, so one is made up from the request: its key code,
            // with Shift counted as held.
            WinMsgContext key;
            key.wParam = request.key;
            key.shift = true;
            return std::make_shared<MarkMode>(*modeHost_, *view_, model, request.viewRow, key);
        }
        case MarkingRequest::Kind::Drag: return std::make_shared<DragMode>(*modeHost_, *view_, model, request.sides);
        }
        return nullptr;
    };
    modes_.push_front(std::make_shared<DispMode>(*modeHost_, *view_, &shown, *contextMenu_, RealFileSystem::shared(),
                                                 std::move(marking)));
}

ViewSettings MainWindow::viewSettings() {
    return {options_.compare, options_.palette, options_.font};
}

// The callback captures the window and saves the whole settings record, so the store must not be
// used after the window is gone.
PrinterStore MainWindow::printerStore() {
    return {options_.printer, [this] { options_.writeProfileInfo(); }};
}

// UpdateWindow paints before it returns instead of waiting until the message queue is empty.
void MainWindow::repaint() {
    InvalidateRect(hwnd_, nullptr, FALSE);
    UpdateWindow(hwnd_);
}

// Only names the pair and records the paths in the histories; the caller starts the comparison
// with compareCurrent(). An empty left path changes nothing, and an empty right one is kept out of
// its history.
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

// Needs an existing view. The half is rounded down, so a client width of 1001 puts the separator
// at 500.
void MainWindow::centreSeparator() {
    ViewMetrics& metrics = view_->metrics();
    const int32_t centre = metrics.clientWidth / 2;
    if (centre != metrics.separatorX) {
        metrics.separatorX = centre;
        InvalidateRect(hwnd_, nullptr, FALSE);
    }
    // Sent even when the separator was already centred, so the command brings the text back to the
    // line start in either case.
    SendMessageA(hwnd_, WM_HSCROLL, HorizontalScroll::LineStart, 0);
}

void MainWindow::onMouseWheel(const WinMsgContext& context) {
    if (!view_)
        return;
    // The high word is signed: 0xFF88 is -120, one notch towards the user, and without the cast it
    // would read as 65,416.
    const auto delta = static_cast<int16_t>(HIWORD(context.wParam));
    const int32_t rows = wheel_.rows(delta, (LOWORD(context.wParam) & MK_CONTROL) != 0, view_->metrics().rowsPerPage);
    if (rows == 0)
        return;
    view_->scrollVertical(rows, false);
    UpdateWindow(hwnd_);
}

// VerticalScroll::compute() only works out the step; the view is changed here. The message cannot
// carry a large position, as row 70,000 would arrive as 4,464, so vertical_ is asked for the real
// one.
void MainWindow::onVScroll(const WinMsgContext& context) {
    if (!view_ || view_->model() == nullptr)
        return;
    const int code = LOWORD(context.wParam);
    // The 16-bit position of the message wraps beyond 65,535 rows.
    const int32_t position = vertical_.trackPos(HIWORD(context.wParam));
    const VerticalScroll step = VerticalScroll::compute(view_->scrollContext(), code, position);
    if (step.resetColumn)
        view_->setFirstColumn(0);
    // A step that found no target beeps, but its rows and force values are still passed on below.
    if (step.nothingFound)
        view_->beep();
    view_->scrollVertical(step.rows, step.force);
    UpdateWindow(hwnd_);
}

void MainWindow::onHScroll(const WinMsgContext& context) {
    if (!view_ || view_->model() == nullptr)
        return;
    const int32_t thumb = horizontal_.trackPos(HIWORD(context.wParam));
    const HorizontalScrollResult step =
        HorizontalScroll::compute(view_->scrollContext(), LOWORD(context.wParam), thumb);
    // Ends scrolling that changes nothing, so a key held down at the edge causes no repaints.
    if (step.firstColumn == view_->firstColumn())
        return;
    view_->setFirstColumn(step.firstColumn);
    InvalidateRect(hwnd_, nullptr, FALSE);
    horizontal_.setPos(step.firstColumn);
    redrawScrollBarsSoon();
    UpdateWindow(hwnd_);
}

// The first message after a quiet time updates the view at once and starts the timer. While the
// timer runs, further messages only set flags, and onTimer() shows them together every 100 ms, so
// fast hashing cannot flood the window with repaints.
void MainWindow::onBgdProgress() {
    if (!view_)
        return;
    progressSeen_ = true;
    if (view_->queue().takeProgressMessage())
        resultsChanged_ = true;
    if (timerRunning_)
        return;
    const bool changed = resultsChanged_;
    // Copied and cleared before the view is updated, so progress noted during the update is left
    // for the next tick rather than wiped.
    progressSeen_ = resultsChanged_ = false;
    view_->onHashTimer(changed);
    SetTimer(hwnd_, hash_timer_id, hash_timer_ms, nullptr);
    timerRunning_ = true;
}

void MainWindow::redrawScrollBarsSoon() {
    if (barTimerRunning_ || hwnd_ == nullptr)
        return;
    // A timer message waits until no other message is queued, so a run of
    // scrolls ends in one redraw of the bars.
    barTimerRunning_ = SetTimer(hwnd_, scroll_bar_timer_id, scroll_bar_redraw_ms, nullptr) != 0;
    // With no timer to be had, the bars are drawn at once; otherwise nothing would bring them up
    // to date.
    if (!barTimerRunning_)
        redrawScrollBars();
}

// Makes the timer a single shot: it is stopped here, and the next scroll sets it again.
void MainWindow::redrawScrollBars() {
    if (barTimerRunning_)
        KillTimer(hwnd_, scroll_bar_timer_id);
    barTimerRunning_ = false;
    vertical_.redraw();
    horizontal_.redraw();
}

bool MainWindow::onTimer(const WinMsgContext& context) {
    if (context.wParam == scroll_bar_timer_id) {
        redrawScrollBars();
        return true;
    }
    if (context.wParam != hash_timer_id || !view_)
        return false;
    // The timer stops only on a tick that finds nothing new, an idle queue and no progress text.
    // Stopping as soon as the queue is idle could leave the last results or an old progress text
    // on the screen.
    if (!progressSeen_ && !resultsChanged_ && !view_->queue().busy() && view_->hashProgress().empty()) {
        KillTimer(hwnd_, hash_timer_id);
        timerRunning_ = false;
        return true;
    }
    const bool changed = resultsChanged_;
    progressSeen_ = resultsChanged_ = false;
    view_->onHashTimer(changed);
    return true;
}

void MainWindow::onMove() {
    // A minimized window reports a place off the screen and a maximized one the edge of its
    // monitor; neither may replace the normal position.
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
    // A zero lParam is a client area of 0 by 0, which would give the view nothing to lay out.
    if (constructing_ || context.lParam == 0)
        return true;
    if (IsIconic(hwnd_))
        return false;
    options_.zoomed = IsZoomed(hwnd_) ? 1 : 0;
    RECT outer{};
    // The size is stored only in the normal state, so a program closed while maximized still knows
    // the size to restore to.
    if (!options_.zoomed && GetWindowRect(hwnd_, &outer)) {
        options_.cxWidth = outer.right - outer.left;
        options_.cyHeight = outer.bottom - outer.top;
    }
    // Every resize puts the separator back in the middle.
    if (view_)
        view_->resize(LOWORD(context.lParam), HIWORD(context.lParam));
    return true;
}

// Moves and resizes have kept the options up to date, so they can be saved as they are.
// PostQuitMessage(0) then ends the message loop, and 0 becomes the exit code.
void MainWindow::onDestroy() {
    options_.writeProfileInfo();
    PostQuitMessage(0);
}

void MainWindow::onClose() {
    // Cancel in the question about unsaved edits keeps the window open.
    if (saveModifications(SaveIntent::Leave) == SaveOutcome::Cancelled)
        return;
    DestroyWindow(hwnd_);
}

void MainWindow::onSetFocus() {
    // The focus that the check's own boxes give back asks nothing more.
    if (!focusCheckBusy_ && focusGate_.mayRunNow())
        checkFilesChanged();
}

void MainWindow::onKillFocus() {
    // No compared file stays open while the window is inactive; a pair
    // being read keeps its files (the progress dialog takes the focus).
    if (focusCheckBusy_ || selections_.empty() || progress_ || currentSelection().comparing())
        return;
    for (int32_t side : {0, 1}) {
        if (BaseItem* base = currentSelection().item(side).baseItem())
            base->close();
    }
}

void MainWindow::updateTitle() {
    title = "Corvanta";
    if (options_.readOnlyLeft && options_.readOnlyRight)
        title += " [Read-only]";
    else if (options_.readOnlyLeft)
        title += " [Read-only: left]";
    else if (options_.readOnlyRight)
        title += " [Read-only: right]";
    // The constructor calls this before the window exists; then only title is set, and
    // CreateWindowExA picks it up.
    if (hwnd_ != nullptr)
        SetWindowTextW(hwnd_, str::to_utf16(title).c_str());
}

// Asks the left side first and the right one only when the left is unchanged, so one box at most
// reports a change. lastChangeWarned_ remembers the pair the user was already told about; without
// it the same question would come back each time the window gets the focus.
void MainWindow::checkFilesChanged() {
    if (focusCheckBusy_ || selections_.empty())
        return;
    // A command or box still uses the pair, or the progress dialog gave the
    // focus back while the pair is still read: the check waits for its end.
    if (focusGate_.held() || progress_ || hold_.liveDialogs() > 0 || currentSelection().comparing()) {
        // The check is not lost: the gate posts WM_APP_FOCUS_CHECK for it later.
        focusGate_.defer();
        return;
    }
    focusCheckBusy_ = true;
    // Clears the flag on every way out, exceptions included. Left set, it would block all later
    // checks and keep onKillFocus() from closing files.
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{focusCheckBusy_};
    // The check's own boxes and the refresh it may start are a command too.
    const FocusCheckGate::Hold checking(focusGate_);
    ItemSelection& current = currentSelection();
    // A converted side is asked about its source, not the converter's output.
    ChangeCheck change = current.item(0).checkChanged();
    // No check possible is no change.
    if (change == ChangeCheck::NotPossible)
        change = ChangeCheck::Unchanged;
    if (change == ChangeCheck::Unchanged)
        change = current.item(1).checkChanged();
    if (change == ChangeCheck::NotPossible)
        change = ChangeCheck::Unchanged;
    if (change == ChangeCheck::Unchanged) {
        // Forgets the earlier warning, so a later change to the same pair is asked about again.
        lastChangeWarned_ = nullptr;
        return;
    }
    if (lastChangeWarned_ == &current)
        return;
    // Read before any box opens, because current may no longer refer to a live selection
    // afterwards.
    const bool edited = current.editedSideFlags() != 0;
    // A box lets messages through: after it only the pair asked about is
    // acted on, fetched again, never through a reference kept across it.
    const ItemSelection* asked = &current;
    if (change == ChangeCheck::Changed) {
        const int answer = host_->messageBox("File has been modified\n\nRefresh display?", title,
                                             MB_SYSTEMMODAL | MB_ICONWARNING | MB_YESNO);
        if (&currentSelection() != asked)
            return;
        if (answer == IDYES) {
            // As F5: unsaved edits are asked about first.
            if (saveModifications(SaveIntent::Leave) != SaveOutcome::Cancelled)
                reloadPair(false);
            else if (&currentSelection() == asked)
                lastChangeWarned_ = asked;
            return;
        }
    } else {
        host_->messageBox("File no longer available!", title, MB_SYSTEMMODAL | MB_ICONWARNING);
        if (&currentSelection() != asked)
            return;
    }
    // Unsaved edits are never dropped by going back: the pair stays, warned once.
    if (edited) {
        lastChangeWarned_ = asked;
        return;
    }
    // Reached when a file is gone and also after No to the refresh, in both cases without unsaved
    // edits. If the same pair is still current afterwards, it is marked so that the next focus
    // does not ask again.
    goBack();
    if (&currentSelection() == asked)
        lastChangeWarned_ = asked;
}

void MainWindow::onSettingChange() {
    // The new locale has to be in place before the cached rows are dropped, since the repaint
    // below formats them again with it.
    LocaleSettings::replace(LocaleSettings::load());
    // Dates and numbers are formatted again with the new settings.
    if (view_)
        view_->rowCache().clearAll();
    InvalidateRect(hwnd_, nullptr, FALSE);
    UpdateWindow(hwnd_);
}

void MainWindow::onInitMenuPopup() {
    HMENU menu = GetMenu(hwnd_);
    if (menu == nullptr)
        return;
    ItemSelection& current = currentSelection();
    // Each state builds on the one before: editable needs loaded, and edited needs editable. The
    // short circuits keep the questions about sides and edits away from a pair that is not fully
    // loaded.
    const bool loaded = current.bothSidesLoaded();
    const bool editable = loaded && current.editableSides() != 0;
    const bool edited = editable && current.editedSideFlags() != 0;
    win::enable_menu_item(menu, IDM_UNDO, editable && !current.history().undoRecords.empty());
    win::enable_menu_item(menu, IDM_REDO, editable && !current.history().redoRecords.empty());
    win::enable_menu_item(menu, IDM_PASTE, editable);
    win::enable_menu_item(menu, IDM_CLEAR, editable);
    win::enable_menu_item(menu, IDM_SAVE_MODIFICATIONS, edited);
    for (UINT id : kLoadedCommands)
        win::enable_menu_item(menu, id, loaded);
    // With a single selection there is nothing to go back to or step between.
    const bool stacked = selections_.size() > 1;
    for (UINT id : {IDM_BACK_TO_OVERVIEW, IDM_NEXT_FILES, IDM_PREVIOUS_FILES})
        win::enable_menu_item(menu, id, stacked);
    const bool folders = loaded && current.item(0).isFolder() && current.item(1).isFolder();
    win::enable_menu_item(menu, IDM_ADJUST_COLUMNS, folders);
    win::enable_menu_item(menu, IDM_AUTO_ADJUST_COLUMNS, folders);
    const std::vector<ConverterRule>* rules = converters::publishedRules();
    // Stays enabled while the unconverted view is on, even when no rules are left, so that the
    // user can switch it off again.
    win::enable_menu_item(menu, IDM_UNCONVERTED_VIEW,
                          converters::unconvertedView() || (rules != nullptr && !rules->empty()));
    // Needs two real folders that may both be written: one read-only side, or an archive on either
    // side, is enough to disable it.
    win::enable_menu_item(menu, IDM_SYNCHRONIZE,
                          folders && !options_.readOnlyLeft && !options_.readOnlyRight &&
                              !current.item(0).isArchive() && !current.item(1).isArchive());
}
