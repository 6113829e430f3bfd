#pragma once
// The view's copy of the rows it shows: one entry per row that fits plus one,
// each with both sides' table row, line, flags, text and inline runs. A line
// is read again only when its row, line or flags changed, so scrolling and
// repainting read only what is new.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/compare_settings.h"
#include "view/cached_table_rows.h"

class DiffTable;
class IItemSelection;

// A stretch of a tab-expanded line, in UTF-8 characters.
struct InlineRun {
    int32_t start = 0;
    int32_t end = 0;
    uint8_t differs = 0;

    bool operator==(const InlineRun&) const = default;
};

struct CachedSide {
    int32_t row = -1;   // table row; -1 for an empty entry
    int32_t line = -1;  // line on this side; -1 for none
    uint32_t flags = 0;
    std::optional<std::string> text;
    std::vector<InlineRun> runs;

    void clear();
};

struct CachedRow {
    CachedSide left;
    CachedSide right;
};

// What one fill knows of the view.
struct RowFillOptions {
    int32_t topRow = 0;
    int32_t rowCount = 0;
    bool showMatching = true;
    bool folderView = false;
    bool imageView = false;
    bool hashable = false;
    bool autoAdjust = false;
    // Folder views: fit the columns to what was read; true when a width changed.
    std::function<bool()> fitColumns;
    // Auto-adjust: widen the columns of a side (0 left) to the cells of a line.
    std::function<void(int32_t side, int32_t line)> widenColumns;
    // Auto-adjust: lower the fitted widths before a pass widens them again.
    std::function<void()> resetFittedWidths;
};

class RowCache final : public ICachedTableRows {
public:
    std::vector<CachedRow> entries;
    // Set by the painter before it asks for inline runs.
    const CompareSettings* settings = nullptr;
    int32_t visibleRows = 0;
    int32_t viewSide = 0;  // 0 both panes, 1 left only, 2 right only

    // `count` empty entries.
    void reset(int32_t count);
    // Every entry unused, so the next fill reads every line again.
    void clearAll();
    int32_t entryCount() const override { return static_cast<int32_t>(entries.size()); }
    // The entry's table row (-1 for an empty entry or an index outside).
    int32_t tableRow(int32_t index) const override;

    // Fills the entries from the model's top row, skipping hidden rows. True
    // when a pass changed column widths. Rows shown that wait for a content
    // hash (both lines, HashQueued) are added to `queuedRows`, top first.
    bool fill(IItemSelection& model, const DiffTable& table, const RowFillOptions& options,
              std::vector<int32_t>* queuedRows = nullptr);

    // Moves the entries by n shown rows (up for n > 0); the entries that come
    // free are emptied.
    void shift(int32_t n);

    // The inline runs of an entry with both texts, once per entry.
    void computeInlineRuns(int32_t index, const std::optional<std::string>& leftText,
                           const std::optional<std::string>& rightText, bool folderView);

private:
    bool fillPass(IItemSelection& model, const DiffTable& table, const RowFillOptions& options, bool rewrite,
                  std::vector<int32_t>* queuedRows);
    static void fillSide(CachedSide& side, IItemSelection& model, int32_t sideIndex, int32_t row, int32_t line,
                         uint32_t flags, bool rewrite);
};

// The runs of one side of the comparison of two token items: `table` pairs
// byte positions of `text` (the tab-expanded line). Ends with the empty run
// {total, total} of the opposite state.
std::vector<InlineRun> inline_runs_for_side(const DiffTable& table, bool right, std::string_view text);
