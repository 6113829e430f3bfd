#pragma once
// The modeless Find dialog of the main window: the system's find dialog on
// the program's own template, with a history of searched texts, a "Find
// Previous" button, the result line, and a placement that keeps it off the
// row it found. The search text and options outlive the dialog for F3.
#include <windows.h>
#include <commdlg.h>

#include <array>
#include <cstdint>
#include <string>

class DispWindow;
class HistoryList;
struct FindResult;

namespace find_dialog_ids {
constexpr int kSearchText = 1152;
constexpr int kWholeWord = 1040;
constexpr int kMatchCase = 1041;
constexpr int kWrapAround = 256;
constexpr int kUp = 1056;
constexpr int kDown = 1057;
constexpr int kResult = 258;
constexpr int kFindPrevious = 257;
}  // namespace find_dialog_ids

class FindDialog {
public:
    static constexpr size_t kTextChars = 256;
    static constexpr size_t kResultChars = 48;
    // Pixels between the dialog and the row it moves away from.
    static constexpr int kMatchGap = 8;

    // The view and the history are not owned; the history may be null.
    FindDialog(HWND owner, HINSTANCE instance, DispWindow* view, HistoryList* history);
    FindDialog(const FindDialog&) = delete;
    FindDialog& operator=(const FindDialog&) = delete;

    void show();
    void findNext();
    void onFindMessage(FINDREPLACEW* record);
    void refreshHistory();
    void showResultInStatus(const FindResult& result);
    void moveAwayFromMatch();

    // The registered message the system's dialog reports through.
    static UINT findMessage();

    HWND dialog() const { return dialog_; }
    const std::string& searchText() const { return searchText_; }
    void setDown(bool down) { down_ = down; }
    bool down() const { return down_; }
    bool matchCase() const { return matchCase_; }
    bool wholeWord() const { return wholeWord_; }
    bool wrapAround() const { return wrapAround_; }

private:
    HWND owner_;
    DispWindow* view_;
    HistoryList* history_;
    HWND dialog_ = nullptr;
    FINDREPLACEW record_{};
    std::array<wchar_t, kTextChars> buffer_{};
    std::string searchText_;
    bool down_ = true;
    bool matchCase_ = false;
    bool wholeWord_ = false;
    bool wrapAround_ = true;
};

// The hook of the find record: serves "Find Previous".
UINT_PTR CALLBACK find_hook_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
