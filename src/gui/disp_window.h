#pragma once
// The comparison view on screen, inside the main window: the host it
// repaints, scrolls and beeps through, the scroll options, and the operations
// that move the view.
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "gui/clipboard_text_owner.h"
#include "gui/diff_window.h"

class IDispWindowHost;
class IScrollOptions;
struct ScrollContext;

// What one search found: the found row's place among all matching rows.
struct FindResult {
    bool found = false;
    int32_t position = 0;  // 1-based; 0 when nothing was found
    int32_t count = 0;

    bool operator==(const FindResult&) const = default;
};

class DispWindow : public DiffWindow {
public:
    // Makes the fonts and measures them on the window. Throws WindowsError
    // when the window's device context or a font cannot be had.
    DispWindow(HWND window, ViewSettings options, IDispWindowHost& host, const IScrollOptions& scrollOptions);

    void relayout() override;
    void scrollContent(int dx, int dy, const RECT& rect);
    void beep();

    // Moves the top row by `delta` shown rows; `force` repaints even when
    // nothing moves.
    void scrollVertical(int32_t delta, bool force);
    // Caret to the left line `line` (1-based); false (and a beep) for none.
    bool gotoLine(int32_t line);
    // After the text font was chosen again.
    void applyTextFont();
    // The background hashing tick; `resultsChanged` when rows were decided.
    void onHashTimer(bool resultsChanged);
    // The pixels that changed when rows moved or were decided.
    ScrollContext scrollContext();

    const IScrollOptions& scrollOptions() const { return scrollOptions_; }

    // Copy: the marked rows as text onto the clipboard; the status says how it went.
    void copyMarked();
    // Paste: the clipboard's text over the marked rows of one editable side.
    void pasteToMarked();
    // Moves the caret to the next row holding the text and marks it on the
    // sides where it was found.
    FindResult find(std::string_view text, bool down, bool matchCase, bool wholeWord, bool wrapAround);

protected:
    void invalidate(const RECT* rect) override;

private:
    // Moves the top row up where the rows below it would leave the page part
    // empty: after the rows or the page changed, the page is full wherever
    // the shown rows allow.
    void fillLastPage();

    // What the view last gave each bar (maximum, position). Setting a bar can
    // show or hide it, which resizes the client area and lays out again: only
    // what changed is set.
    std::optional<std::pair<int32_t, int32_t>> verticalShown_;
    std::optional<std::pair<int32_t, int32_t>> horizontalShown_;
    HWND window_;
    IDispWindowHost& host_;
    const IScrollOptions& scrollOptions_;
    // Owns a large copied text until the clipboard takes it.
    ClipboardTextOwner clipboardText_;
};
