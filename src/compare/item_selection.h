#pragma once
// One compared pair: two paths, the two sides that load them, the table of
// their comparison with its edits and their undo history, the user's marks
// and caret, the navigation over its rows, and the cached summary and search. The
// window keeps a stack of them (a folder pair, a file pair opened from one of
// its rows, ...); the console modes make one and analyse it.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compare/cache_tally.h"
#include "compare/diff_table.h"
#include "compare/edit_history.h"
#include "compare/find_cache.h"
#include "compare/row_navigator.h"
#include "compare/scroll_model.h"
#include "file/item_path.h"
#include "item/archive_access.h"
#include "item/item.h"
#include "settings/compare_settings.h"

class IFileSystem;
class IMemberWriter;
class StatusIO;

// The rows of a folder comparison by what they show; folder rows are not
// counted, except those of folders not entered.
struct EntryCounts {
    int32_t identical = 0;
    int32_t different = 0;
    int32_t onlyLeft = 0;
    int32_t onlyRight = 0;
    int32_t pending = 0;  // contents not yet compared
    // Rows of folders not entered (hidden or system, at the level limit, or a
    // link not followed)
    // and of the entries whose counterpart would lie inside one: nothing was
    // compared.
    int32_t notEntered = 0;
    // The folders not entered, by their path below the compared folder
    // (the first kNotEnteredNamesKept of them).
    std::vector<std::wstring> notEnteredFolders;
    // How many of those were not entered for the level limit, and how many
    // are links not followed.
    int32_t namedAtLevelLimit = 0;
    int32_t namedLinksNotFollowed = 0;
    // And how many are an archive's files with members below them left out.
    int32_t namedMembersBelowLeftOut = 0;
    static constexpr size_t kNotEnteredNamesKept = 100;

    bool operator==(const EntryCounts&) const = default;
};

// Bits of the marked sides.
namespace marked_side {
constexpr int32_t Left = 0x1;
constexpr int32_t Right = 0x2;
}  // namespace marked_side

// What the views and the edits read of a selection.
class IItemSelection {
public:
    virtual ~IItemSelection() = default;
    // Side 0 is left, any other right.
    virtual Item& item(int32_t side) = 0;
    virtual const Item& item(int32_t side) const = 0;
    // Null outside the table.
    virtual const DiffRow* row(int32_t index) const = 0;
    virtual int32_t firstMarkedRow() const = 0;
    virtual int32_t markedSides() const = 0;
    // The text of the row's line on that side (0 left); none without a line.
    virtual std::optional<std::string> lineText(int32_t row, int32_t side) = 0;
};

// Makes the progress status of a step the selection starts itself (opening a
// row); the window gives its progress dialog with that many steps.
using StatusFactory = std::function<std::unique_ptr<StatusIO>(int16_t steps)>;

// The marked_side bits of the sides the user opened read-only; asked at each
// edit.
using ReadOnlySides = std::function<int32_t()>;

// What a selection and the selections opened from it work with.
struct SelectionServices {
    IFileSystem* fileSystem = nullptr;                          // null: the real file system
    IMemberWriter* memberWriter = &libarchiveMemberWriter();    // null: members cannot be extracted
    ArchiveReaderFactory archiveReaders = libarchiveReaders();  // empty: archives cannot be listed
    StatusFactory makeStatus;                                   // empty: a silent status
    ReadOnlySides readOnlySides;                                // empty: both sides may be edited
};

// Where the caret row stands among the rows a search found.
struct MatchPosition {
    int32_t position = 0;  // 1-based; 0 when the caret row does not match
    int32_t count = 0;

    bool operator==(const MatchPosition&) const = default;
};

// The number of lines replaceLines makes of a text.
int32_t pasted_line_count(std::string_view text);

class ItemSelection final : public IItemSelection, public IScrollModel {
public:
    // The settings are not owned; their current values drive every analysis.
    explicit ItemSelection(const CompareSettings& settings, SelectionServices services = {});
    ~ItemSelection() override;
    ItemSelection(const ItemSelection&) = delete;
    ItemSelection& operator=(const ItemSelection&) = delete;

    Item& item(int32_t side) override { return side == 0 ? leftItem_ : rightItem_; }
    const Item& item(int32_t side) const override { return side == 0 ? leftItem_ : rightItem_; }
    const DiffRow* row(int32_t index) const override;
    int32_t firstMarkedRow() const override;
    int32_t markedSides() const override { return markedSides_; }
    std::optional<std::string> lineText(int32_t row, int32_t side) override;

    int32_t topRow() const override { return topRow_; }
    int32_t nextDifference(int32_t start, int32_t count, bool visibleOnly) override;
    int32_t previousDifference(int32_t start, int32_t count, bool visibleOnly) override;
    const EditableDiffTable& table() const override { return table_; }
    // The caret row while some side is marked, else -1.
    int32_t caretRow() const override { return markedSides_ != 0 ? caretRow_ : -1; }
    int32_t nextBlockBoundary(int32_t row) override;
    int32_t previousBlockBoundary(int32_t row) override;
    // 0 both sides, 1 left only, 2 right only.
    int32_t viewSide() const override { return viewSide_; }

    // Selection paths first, then the Items' paths; all UTF-8.
    void setPaths(std::string_view left, std::string_view right, std::string_view leftItemPath,
                  std::string_view rightItemPath);

    // Creates, loads and compares both sides. False when aborted or failed;
    // a failure leaves its reason in errorText(), an abort leaves it empty.
    bool analyze(StatusIO& status);
    // As analyze, but exceptions pass.
    bool analyzeSteps(StatusIO& status);
    // Loads both sides at once (see loadBothSides).
    bool analyzeBothSides(StatusIO& status);
    // Loads the left side, then the right. A picture whose decoder asks for
    // more than its header accounts for turns the pair into one compared by
    // its bytes (compareOverAllowancePairByBytes).
    bool loadSidesInTurn(StatusIO& status);
    // Two binary files are compared byte by byte before they load, and both
    // describe the result. False when aborted.
    bool compareBinaryContent(StatusIO& status);

    // Side 1 is left, any other value right: the side's path, or its folder
    // when the path ends in a wildcard mask.
    std::filesystem::path sideFolder(int32_t side) const;
    // Side 1 is left, any other value right: the full path of the row's entry
    // on that side; none inside an archive or without an entry.
    std::optional<std::filesystem::path> rowPath(int32_t side, int32_t row);

    // The pair shown by one row of a folder comparison, opened but not yet
    // analysed (the caller analyses it with the status in `statusHolder`,
    // made here when empty). At the caret, a marked side restricts the
    // opening to itself. Null when the row has no entry, or when opening
    // failed: the reason is then in errorText() and the held status is gone.
    std::unique_ptr<ItemSelection> openRow(std::unique_ptr<StatusIO>& statusHolder, int32_t row);
    // A new selection of these entries of this pair's sides; null when both
    // are absent or opening failed (the reason is then in errorText()).
    std::unique_ptr<ItemSelection> createChild(const std::optional<std::filesystem::path>& left,
                                               const std::optional<std::filesystem::path>& right, StatusIO& status);
    // Makes this selection's sides the given entries of the parent's sides.
    bool openItems(ItemSelection& parent, const std::optional<std::filesystem::path>& left,
                   const std::optional<std::filesystem::path>& right, StatusIO& status);

    // Exchanges the sides (temporary files go with them); the table stays
    // until the pair is analysed again.
    void swapSides();

    // Counted once and kept until invalidated.
    const EntryCounts& summaryCounts();
    void invalidateSummary() { entryCountsValid_ = false; }
    // The summary and the search results go; the window calls this while
    // background hashing changes rows.
    void invalidateCaches();
    // Decides a folder row whose contents are pending again from its two
    // entries. Rows whose hash task is queued or running are left to it.
    void refreshRowStatus(int32_t row);

    // The shown rows whose text on the viewed sides holds `text`, found once
    // per text, options, view side and whether matching areas are shown, and
    // where the caret row stands among them.
    MatchPosition findMatches(int32_t caretRow, std::string_view text, bool caseSensitive, bool wholeWord);

    // The marked_side bits of the sides that may be edited now: only text
    // files opened from disk as they are, not read-only by option or by the
    // file's attribute.
    int32_t editableSides();
    // Puts the lines of `text` (UTF-8, split at CR LF) into one side over the
    // `count` rows from `start` on, filling rows below without a line on that
    // side, then new rows. Nothing happens on a side that cannot be edited or
    // for a range outside the table; false then.
    bool replaceLines(bool right, int32_t start, int32_t count, const std::string& text);
    // Deletes the lines of the marked rows on the marked sides that can be
    // edited; rows hidden from view keep theirs. Nothing happens, and nothing
    // is recorded, when no marked row lies inside the table; false then.
    bool clearMarked();
    // Undo and redo of the window: false when there is nothing to replay.
    bool undo();
    bool redo();
    const EditHistory& history() const { return history_; }
    // Forgets every edit record; before the pair is compared again.
    void clearHistory();

    const RowNavigator& navigator() const { return navigator_; }

    const ItemPath& leftPath() const { return leftPath_; }
    const ItemPath& rightPath() const { return rightPath_; }
    EditableDiffTable& table() { return table_; }
    const CompareSettings& settings() const { return settings_; }
    const std::string& errorText() const { return errorText_; }
    bool comparing() const { return comparing_; }
    // Both sides were read: there is a pair to show and work on.
    bool bothSidesLoaded() const { return leftItem_.baseItem() != nullptr && rightItem_.baseItem() != nullptr; }
    // RowFlags::LeftEdited and RightEdited of the rows holding unsaved edits.
    uint32_t editedSideFlags() const;
    // What earlier views of this pair counted, so that coming back to it
    // goes on from there; a new analysis starts from nothing.
    const CacheTally& carriedCacheTally() const { return carriedCacheTally_; }
    void carryCacheTally(const CacheTally& more) {
        carriedCacheTally_.hits += more.hits;
        carriedCacheTally_.lookups += more.lookups;
    }
    void setComparing(bool comparing) { comparing_ = comparing; }
    // Files under this pair were written since it was compared (a pair
    // opened from it was saved): its table describes them as they were.
    // The next analysis clears it.
    void markOutdated() { outdated_ = true; }
    bool outdated() const { return outdated_; }

    // The marked rows run from start to end in either order; -1 when none.
    int32_t markStart() const { return markStart_; }
    int32_t markEnd() const { return markEnd_; }
    void setMark(int32_t start, int32_t end, int32_t sides);
    void setCaretRow(int32_t row) { caretRow_ = row; }
    void setTopRow(int32_t row) { topRow_ = row; }
    void setViewSide(int32_t side) { viewSide_ = side; }

private:
    ItemPath leftPath_;
    ItemPath rightPath_;
    const CompareSettings& settings_;
    SelectionServices services_;
    EditableDiffTable table_;
    int32_t markStart_ = -1;
    int32_t markEnd_ = -1;
    int32_t caretRow_ = -1;
    int32_t markedSides_ = 0;
    EditHistory history_;
    RowNavigator navigator_;
    FindCache findCache_;
    EntryCounts entryCounts_;
    bool entryCountsValid_ = false;
    bool comparing_ = false;
    bool outdated_ = false;
    CacheTally carriedCacheTally_;
    Item leftItem_;
    Item rightItem_;
    int32_t topRow_ = 0;
    int32_t viewSide_ = 0;
    std::string errorText_;
};
