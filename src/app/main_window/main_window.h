#pragma once
// The program's one top-level window: its class, its placement on a monitor,
// the routing of each message to the input modes and then to its own
// handlers, the scroll bars and the menu state.
#include <windows.h>

#include <deque>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dlg/status_owner.h"
#include "gui/disp_window_host.h"
#include "gui/focus_check_gate.h"
#include "gui/message_hold.h"
#include "gui/scroll_bar_handle.h"
#include "gui/view_settings.h"
#include "gui/wheel_steps.h"
#include "gui/window.h"
#include "item/side_writer.h"
#include "modes/cursor_kind.h"
#include "modes/win_mode_list.h"
#include "report/report_default_path.h"
#include "ux/help_window.h"
#include "win/update_checker.h"

class DispWindow;
class FindDialog;
class HashCache;
class IContextMenuService;
class IDispModeHost;
class ItemSelection;
class NorvoOptions;
class Printer;
class StatusIO;
struct PrintOwner;
struct PrinterStore;
struct UpdateOffer;

// Registers the class "NORVO". Throws std::system_error "RegisterClassExA
// failed" for any failure but an existing class.
void registerMainWindowClass(HINSTANCE instance);

class MainWindow : public Window {
public:
    // Creates and shows the window on its saved placement, fitted onto the
    // nearest monitor. Throws WindowsError when no window can be created.
    MainWindow(HINSTANCE instance, int showCommand, NorvoOptions& options);
    ~MainWindow() override;

    int64_t handleMessage(UINT message, const WinMsgContext& context) override;
    int64_t onCommand(const WinMsgContext& context) override;
    bool doubleBuffered() const override { return true; }
    void paint(DeviceContext& target) override;

    void setCursorKind(CursorKind kind);
    // Arrow cursor, and the capture released without ending the newest mode.
    void endCapture();
    // Throws std::length_error "list too long" past kMaxInputModes.
    void pushMode(std::shared_ptr<WinMode> mode) { pushNewestMode(modes_, std::move(mode)); }
    const std::list<std::shared_ptr<WinMode>>& modes() const { return modes_; }

    // The view's way to this window: repaints, scroll bars and boxes.
    IDispWindowHost& host() { return *host_; }
    const IScrollOptions& scrollOptions() const { return *scrollOptions_; }
    // Scrolls store the bars' positions and draw the bars at the next lull;
    // this draws them now.
    void redrawScrollBars();
    bool scrollBarsBehind() const { return vertical_.redrawDue() || horizontal_.redrawDue(); }
    // What progress dialogs keep from this window while they pump.
    MessageHold& messageHold() { return hold_; }
    // This window with its hold, for the progress dialogs shown over it.
    StatusOwner statusOwner() { return {*this, hold_}; }
    // The settings the comparison view and a print job's view work with.
    ViewSettings viewSettings();

    // The comparison view; made with the window.
    DispWindow* view() const { return view_.get(); }
    // The modeless Find dialog; made with the window.
    FindDialog* findDialog() const { return find_.get(); }
    // The pair shown: the front of the stack of compared pairs.
    ItemSelection& currentSelection() { return *selections_.front(); }
    size_t selectionDepth() const { return selections_.size(); }

    // The hash cache the content passes of the view go through; not owned,
    // null for none. Set once, before the first comparison.
    void setHashCache(HashCache* cache);
    // Tests make saving fail through their own writer; not owned.
    void setSideWriter(ISideWriter& writer) { sideWriter_ = &writer; }
    // The shell menu the view mode opens on an entry; not owned. Without one
    // a right click on an entry opens no menu.
    void setContextMenuService(IContextMenuService& service) { contextMenu_ = &service; }
    // What the view's input mode asks of this window.
    IDispModeHost& modeHost() { return *modeHost_; }
    // The help commands' launcher; tests point it at a folder of their own.
    HelpWindow& help() { return *help_; }
    void setHelpFolder(std::string folder) { help_ = std::make_unique<HelpWindow>(*this, std::move(folder)); }

    // The paths start-up was given (UTF-8); a right path alone is ignored.
    void openStartPaths(std::string_view left, std::string_view right);
    // Loads and compares the current pair under the progress dialog and
    // shows it: 0, or -1 on failure (a warning names the reason unless the
    // user aborted, and the window has gone back one level).
    int compareCurrent();
    // Compares the loaded sides again without reading them; false on failure.
    bool compareAgain();
    // Decides every pending folder row now: 0, or -1 when cancelled.
    int binaryComparison();
    // Sets the view up for the current pair after a comparison.
    void showResult();
    // The separator back to the middle of the client area.
    void centreSeparator();

    enum class RowOpening {
        Opened = 0,
        NoRow = 1,           // no valid row drawn there
        NotOpened = 2,       // the pair could not be opened (said so)
        CompareFailed = -1,  // the stack is back where it was
    };
    // The pair of a drawn row of a folder comparison pushed and compared.
    RowOpening openRow(int32_t viewRow);
    // Drops the current pair and shows the one it was opened from.
    void goBack();
    // The next (previous) file pair of the parent folder comparison in place
    // of the current one; false when there is none or it failed.
    bool nextFiles();
    bool previousFiles();
    bool openSiblingRow(int32_t tableRow);
    // A new root pair in place of the whole stack, which comes back when the
    // new pair cannot be compared. 0 on success.
    int setRootSelection(std::unique_ptr<ItemSelection> selection);
    // Reads and compares the current pair again, its sides exchanged when
    // `swap`. 0 on success.
    int reloadPair(bool swap);
    // A new root pair of two paths (UTF-8), after the save prompt; IDCANCEL
    // when the user kept the current pair, else the comparison's result.
    int openPair(std::string_view left, std::string_view right);
    // A folder view's header button released: sorts by that column.
    void sortByHeader(bool right, int32_t column);
    // Select Files/Directories: the selection dialog on copies of the path
    // and exclude histories; OK asks about unsaved edits and then compares
    // the chosen pair as the new root.
    void selectFiles();
    // Export Report: the report dialog, then the report written and, when
    // asked and its extension is a viewer's, opened.
    void exportReport();
    // The clock report names and headers read; tests fix it.
    void setReportClock(report::ReportClock clock) { reportClock_ = std::move(clock); }
    // Synchronize: the plan of the shown folder comparison previewed and
    // run; the pair is compared again when the run changed something.
    void showSynchronize();
    // Print: the printer made current on the first use; without any printer
    // a box says so and nothing is stored.
    void print();
    bool printerPrepared() const { return printerPrepared_; }
    // What a print job takes from this window.
    PrintOwner printOwner();
    // The printer settings in the settings record, saved with the record.
    PrinterStore printerStore();
    NorvoOptions& options() { return options_; }

    // Why the save prompt is shown: the pair is about to be left or read
    // again, or the Save command stores the edits and then reads it again.
    enum class SaveIntent { Leave, Store };
    // How the save prompt ended; the numbers are the answers of its boxes.
    enum class SaveOutcome {
        NothingEdited = 0,
        Saved = IDYES,         // every confirmed side written
        Declined = IDNO,       // every side declined
        Cancelled = IDCANCEL,  // the user cancelled or a side could not be written (its edits stay)
    };
    // Asks about every edited side, then writes the confirmed ones.
    SaveOutcome saveModifications(SaveIntent intent = SaveIntent::Leave);
    void updateTitle();
    // The focus came back: a compared file changed by another program is
    // offered for a refresh. Never inside a command, a box or a comparison
    // of this window: there the check is owed and runs once they have ended.
    void checkFilesChanged();

    // Help > Check for Updates: a check the user asked for.
    void checkForUpdates();
    // Help > Automatic Update Check switched over; switched on, checks once a day.
    void toggleAutomaticUpdateCheck();
    // The automatic check when it is on and none ran today; true when started.
    bool startDailyUpdateCheck();
    // The Check for Updates item names a newer version seen by the last check.
    void updateCheckMenuText();
    // A finished check: its messages, the offer and what the user chose.
    void onUpdateResult();
    // Downloads, checks and hands the package to the installing copy, then
    // ends the window; any failure opens the download page instead.
    void installUpdate(const UpdateOffer& offer);
    // The page with its tracking query, if it lies on the product host.
    void openDownloadPage(const std::string& url, std::string_view caption);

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
    // The shell's dropped files: a pair of two, or one for the side it fell on.
    void onDropFiles(const WinMsgContext& context);
    void onEnable(bool enabled);
    bool canInstall(const UpdateOffer& offer) const;
    // The newest mode ends on that loss; the window shows the arrow again.
    void endModeOn(ModeLoss loss);
    bool onTimer(const WinMsgContext& context);
    void redrawScrollBarsSoon();
    void onSetFocus();
    void onKillFocus();
    void setMenuChecks();
    void repaint();
    int64_t runCommand(UINT id);
    void closeComparison();
    // The window without a pair: one empty selection, shown as nothing.
    void showNoPair();
    void swapSides();
    void toggleUnconvertedView();
    void reverifyContents();
    void clearHashCache();
    void hideMatchingAreas();
    void chooseFont();
    // The option, colour, converter, go-to-line and about dialogs and the
    // help commands (main_window_dialogs.cpp).
    void showDirectoryOptions();
    void showFileOptions();
    void showGotoLine();
    void showColors();
    void showConverters();
    void showAbout();
    void showHelp(UINT command);
    void undoOrRedo(bool redo);
    // True when leaving is allowed: nothing edited, or the prompt was not cancelled.
    bool mayLeavePair();
    // Shows the front of the stack: read again when it was written, else as it is.
    void showFront();
    void restoreSelections(std::deque<std::unique_ptr<ItemSelection>> saved);
    // The view mode as the only mode once a pair is loaded, else the idle mode.
    void installModeFor(ItemSelection& shown);
    std::unique_ptr<ItemSelection> newSelection();
    int32_t findSiblingRow(bool forward);
    void enqueueContentPass();
    // One edited side: its answer, built text and fate.
    struct SavedSide;
    // True when the side's text was built; false after a box that says why
    // not.
    bool confirmSaveSide(SavedSide& side);
    // True when the side was written; false with the side's failure set
    // (empty where the user declined), which the caller tells once it has
    // settled what becomes of the side's new text.
    bool saveSide(SavedSide& side);
    // Drops the side's new text; whether its numbered file is gone.
    bool dropBuiltText(SavedSide& side);
    // The side's item in the pair shown now, fetched again after every box:
    // null when that pair no longer holds the edits the user was asked about.
    BaseItem* askedSideItem(const SavedSide& side);
    // Says that the side was not saved because the pair changed under the
    // prompt.
    void refuseChangedPair(const SavedSide& side);
    // Says where each backup is that the item's last save step left under a
    // numbered name.
    void tellKeptBackups(const BaseItem& item);

    class NorvoScrollOptionsAdapter;
    class MainWindowDispWindowHost;
    class MainWindowModeHost;
    class NoContextMenu;

    NorvoOptions& options_;
    std::unique_ptr<IScrollOptions> scrollOptions_;
    std::unique_ptr<IDispWindowHost> host_;
    std::unique_ptr<IDispModeHost> modeHost_;
    std::unique_ptr<IContextMenuService> noContextMenu_;
    IContextMenuService* contextMenu_ = nullptr;
    WinModeList modes_;
    // Set while the modes release the capture themselves.
    bool releasingCapture_ = false;
    std::deque<std::unique_ptr<ItemSelection>> selections_;
    // The progress dialog of the comparison under way; opening a row may make it.
    std::unique_ptr<StatusIO> progress_;
    BaseItemSideWriter baseItemWriter_;
    ISideWriter* sideWriter_ = &baseItemWriter_;
    HashCache* hashCache_ = nullptr;
    // The selection an external change was last reported for (not owned).
    const ItemSelection* lastChangeWarned_ = nullptr;
    // A selection one of whose sides was written: its table describes the
    // old file, so it is compared again before it is shown (not owned).
    const ItemSelection* written_ = nullptr;
    bool focusCheckBusy_ = false;
    // Holds the file-change check off while a command, a message or a box of
    // this window is under way.
    FocusCheckGate focusGate_;
    std::unique_ptr<DispWindow> view_;
    std::unique_ptr<HelpWindow> help_ = std::make_unique<HelpWindow>(*this);
    std::unique_ptr<FindDialog> find_;
    WheelSteps wheel_;
    // The refresh timer of background hashing.
    bool timerRunning_ = false;
    bool progressSeen_ = false;
    bool resultsChanged_ = false;
    ScrollBarHandle vertical_{nullptr, SB_VERT, 0};
    ScrollBarHandle horizontal_{nullptr, SB_HORZ, 0};
    bool barTimerRunning_ = false;
    CursorKind cursorKind_ = CursorKind::Arrow;
    MessageHold hold_;
    bool constructing_ = true;
    report::ReportClock reportClock_ = report::system_clock();
    std::unique_ptr<Printer> printer_;
    bool printerPrepared_ = false;
    std::unique_ptr<UpdateChecker> updateChecker_;
    bool offerShowing_ = false;
    // A check's result taken while a modal dialog had the window disabled.
    std::optional<UpdateChecker::Result> waitingUpdate_;

public:
    // Set by the input modes around their own ReleaseCapture.
    bool releasingCapture = false;
};
