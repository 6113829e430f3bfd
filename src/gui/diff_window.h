#pragma once
// The comparison view apart from the screen: its fonts, layout, the cache of
// the rows shown, the status, the background queue of the pair shown with its
// fading hash bands, and the search highlight. Paints onto any target; the
// screen view (DispWindow) adds its host window and scrolling.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "compare/cache_tally.h"
#include "compare/difference_blocks.h"
#include "gui/paint_context.h"
#include "gui/row_cache.h"
#include "gui/view_layout.h"
#include "gui/view_settings.h"
#include "view/status_segment.h"
#include "view/status_texts.h"

class BgdQueue;
class DeviceContext;
class HashCache;
class HashCachePass;
class ItemSelection;
class ScopedFont;
struct ColorScheme;
struct ColumnDef;

// The column of a folder view's column-header bar under a point.
struct ColumnHit {
    const ColumnDef* column = nullptr;
    int32_t index = -1;
    int32_t firstCharacter = 0;  // of the column, in characters of the side
    int32_t offset = 0;          // of the point inside the column
    bool right = false;
};

class DiffWindow {
public:
    // Without a window the view invalidates nothing and its queue wakes nobody.
    DiffWindow(ViewSettings options, HWND owner);
    virtual ~DiffWindow();
    DiffWindow(const DiffWindow&) = delete;
    DiffWindow& operator=(const DiffWindow&) = delete;

    virtual const ColorScheme& colors() const;
    virtual void relayout();

    // Takes the fonts (the screen view makes them on its window).
    void setFonts(std::shared_ptr<ScopedFont> text, std::shared_ptr<ScopedFont> header);
    // The font of the line numbers; without one they are drawn in the text font.
    void setLineNumberFont(std::shared_ptr<ScopedFont> font) { lineNumberFont_ = std::move(font); }
    // Measures the fonts on the target and lays out for its whole device size.
    void measure(DeviceContext& target);
    // Measures the text font only: after it changed.
    void measureTextFont(DeviceContext& target);
    // Re-reads the model after a new selection or a comparison.
    void resetForModel();
    // A new client size: the separator goes back to the middle.
    void resize(int32_t width, int32_t height);
    void paint(DeviceContext& target);
    // Fills the row cache from the top row; true when column widths changed.
    bool refreshRows();
    // After an edit, an undo or a redo, or a switch that changes the rows shown.
    void updateRowCount();
    // Shows another selection (null: none).
    void setModel(ItemSelection* model);
    std::optional<ColumnHit> hitTest(int32_t x);
    // Stops the background hashing of the pair shown.
    void resetHashing();
    // After the line numbers were switched on or off.
    void updateLineNumberDigits() { recountDigits(); }

    // The caret's position among the cached rows; -1 when not on screen.
    int32_t caretViewRow() const;
    // Makes the row at that view position the caret and a one-row mark.
    void selectViewRow(int32_t viewRow, std::optional<int32_t> sides = std::nullopt);
    void setSearchHighlight(std::string_view text, bool matchCase, bool wholeWord);
    // One plain segment; an empty text clears the status.
    void setStatusText(std::string_view text);
    // Repaints the status bar only when the joined text changed.
    void setStatusSegments(StatusSegments segments);
    const std::string& statusText() const { return statusText_; }
    const StatusSegments& statusSegments() const { return statusSegments_; }
    // The status for the current state: hashing progress, folder or file summary.
    StatusSegments buildStatus();
    // Rebuilds the status unless the pair is being compared.
    void refreshStatus();
    // The blocks and caret position of a file comparison.
    FileSummary fileStatusInfo();
    // How the caret row of a folder view was or will be decided: a
    // content_kind value, 0 when the row is no file pair.
    int32_t rowContentKind() const;

    // The queue hashes through this cache (null: none); `evictionCap` rows
    // are kept after its first pass (0: all). The cache outlives the view.
    void attachHashCache(HashCache* cache, uint64_t evictionCap);
    HashCache* hashCache() const { return hashCache_; }
    // The cache's counters from now on count for the selection shown.
    void resetHashBaseline();
    // Hits and lookups of the selection shown, earlier views of it included.
    CacheTally hashStatistics() const;
    // Before the view shows another selection: the counts so far go to the
    // one shown, and counting starts again.
    void carryHashStatistics();
    // Decides a folder row whose contents are pending by hashing both files
    // now on this thread (through this view's queue when it holds the row).
    // True when the row is decided; false for a row that is no pending file
    // pair of two folders, or whose files could not be read.
    bool verifyRowNow(ItemSelection& selection, int64_t row);

    // The sides with an edited row (bit 0 left, bit 1 right), found once per
    // table change.
    int32_t editedSides();
    // The table changed under the view (edits, hashing results).
    void tableChanged() {
        editedSidesValid_ = false;
        blocks_.reset();
    }

    // Tests give their own clock to the hash bands.
    void setTickSource(TickSource ticks) { ticks_ = std::move(ticks); }

    ItemSelection* model() const { return model_; }
    ViewMetrics& metrics() { return metrics_; }
    const ViewMetrics& metrics() const { return metrics_; }
    RowCache& rowCache() { return rowCache_; }
    int32_t rowCount() const { return rowCount_; }
    void setRowCount(int32_t count) { rowCount_ = count; }
    int32_t visibleRows() const { return visibleRows_; }
    int32_t lastTopRow() const { return lastTopRow_; }
    int32_t longestLine() const { return longestLine_; }
    int32_t firstColumn() const { return firstColumn_; }
    void setFirstColumn(int32_t column) { firstColumn_ = column; }
    BgdQueue& queue() { return *queue_; }
    HashProgressMap& hashProgress() { return hashProgress_; }
    const SearchHighlight& searchHighlight() const { return search_; }
    const ViewSettings& options() const { return options_; }
    const std::shared_ptr<ScopedFont>& textFont() const { return textFont_; }

protected:
    // A null rectangle is the whole client area; nothing is erased.
    virtual void invalidate(const RECT* rect);
    void invalidateTextArea();
    bool folderView() const;
    void recountDigits();
    // The picture of each image side over its pane; the rows then leave
    // those panes alone.
    void paintImages(PaintContext& context);

    ViewSettings options_;
    HWND owner_;
    std::shared_ptr<ScopedFont> textFont_;
    std::shared_ptr<ScopedFont> headerFont_;
    std::shared_ptr<ScopedFont> lineNumberFont_;
    ItemSelection* model_ = nullptr;
    int32_t lastTopRow_ = 0;
    int32_t rowCount_ = 0;
    int32_t longestLine_ = 0;
    int32_t visibleRows_ = 0;
    int32_t firstColumn_ = 0;
    ViewMetrics metrics_;
    RowCache rowCache_;
    std::string statusText_;
    StatusSegments statusSegments_;
    // The difference blocks of the table, kept until it changes.
    std::optional<DifferenceBlocks> blocks_;
    // Declared before the queue, which holds it until it is gone.
    std::unique_ptr<HashCachePass> cachePass_;
    HashCache* hashCache_ = nullptr;
    uint64_t baselineHits_ = 0;
    uint64_t baselineMisses_ = 0;
    std::unique_ptr<BgdQueue> queue_;
    HashProgressMap hashProgress_;
    SearchHighlight search_;
    TickSource ticks_;
    int32_t editedSides_ = 0;
    bool editedSidesValid_ = false;
};
