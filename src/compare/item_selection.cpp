/*
 * Runs the comparison of two sides and answers questions about the resulting rows. analyze drops
 * the previous result, creates both base items, settles picture and binary pairs, loads the sides
 * and lets compareItems fill table_. Navigation, search, summary and row opening then work on row
 * numbers of table_, whose left and right values lead to the entries of each side's item. The
 * summary and the search results are cached, so a change to the rows or their flags has to be
 * followed by invalidateCaches. analyze and openRow leave the reason of a failure in errorText_.
 */
#include "compare/item_selection.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "compare/image_pair_bound.h"
#include "compare/item_compare.h"
#include "compare/not_entered.h"
#include "compare/row_search.h"
#include "compare/side_loading.h"
#include "file/folder_entry.h"
#include "file/long_path.h"
#include "file/not_entered_reason.h"
#include "item/bin_file.h"
#include "item/img_file.h"
#include "util/logging.h"
#include "util/status_io.h"
#include "util/str.h"

namespace {

// Steps of an analysis: create the sides, load them, compare, and one spare.
constexpr int16_t kAnalyzeSteps = 4;
// The progress of opening a row: made with two steps, then three more are
// planned for the child's analysis.
constexpr int16_t kOpenRowStatusSteps = 2;
constexpr int16_t kOpenRowPlannedSteps = 3;

// The status of a row opened without a window: it shows nothing and never
// stops, but keeps its own counts.
class SilentStatus final : public StatusIO {
public:
    using StatusIO::StatusIO;
    bool poll() override { return false; }
    bool isLive() override { return false; }
    bool aborted() override { return false; }
};

// Holds the flag true for the length of a scope and lowers it on every way out, exceptions
// included. It keeps a reference, so the flag must outlive it, and it cannot be copied, since a
// copy's destructor would lower the flag too early.
class ComparingFlag {
public:
    explicit ComparingFlag(bool& flag) : flag_(flag) { flag_ = true; }
    ~ComparingFlag() { flag_ = false; }
    ComparingFlag(const ComparingFlag&) = delete;
    ComparingFlag& operator=(const ComparingFlag&) = delete;

private:
    bool& flag_;
};

}  // namespace

// The navigator's callbacks capture this object's address, so the selection has to stay where it
// was constructed. The second callback reads the settings at each call, so a changed ShowMatching
// flag takes effect without rebuilding the navigator.
ItemSelection::ItemSelection(const CompareSettings& settings, SelectionServices services)
    : settings_(settings),
      services_(std::move(services)),
      navigator_(
          table_, [this](int32_t index) { refreshRowStatus(index); },
          [this] { return (settings_.flags & compare_flags::ShowMatching) != 0; }),
      leftItem_({}, services_.fileSystem),
      rightItem_({}, services_.fileSystem) {
    leftItem_.setMemberWriter(services_.memberWriter);
    rightItem_.setMemberWriter(services_.memberWriter);
    leftItem_.setArchiveReaders(services_.archiveReaders);
    rightItem_.setArchiveReaders(services_.archiveReaders);
}

// The destructor body runs before any member is destroyed, so the items and the table still exist
// while the history goes.
ItemSelection::~ItemSelection() {
    clearHistory();
}

// Null for an index outside the table: with 10 rows, -1 and 10 both give null. The pointer leads
// into the row vector and is invalid once rows are added, removed or replaced.
const DiffRow* ItemSelection::row(int32_t index) const {
    if (index < 0 || index >= table_.rowCount())
        return nullptr;
    return &table_.rows[static_cast<size_t>(index)];
}

// A mark may run upwards: after setMark(8, 3, sides) the first marked row is 3.
int32_t ItemSelection::firstMarkedRow() const {
    return std::min(markStart_, markEnd_);
}

std::optional<std::string> ItemSelection::lineText(int32_t index, int32_t side) {
    const DiffRow* shown = row(index);
    if (shown == nullptr)
        return std::nullopt;
    return item(side).rowText(side == 0 ? shown->left : shown->right);
}

// Each side has two paths: rowPath builds on leftPath_ and rightPath_, while the items' own paths
// are the ones compareBinaryContent reads from.
void ItemSelection::setPaths(std::string_view left, std::string_view right, std::string_view leftItemPath,
                             std::string_view rightItemPath) {
    leftPath_.assign(str::to_utf16(left));
    rightPath_.assign(str::to_utf16(right));
    leftItem_.setPath(str::to_utf16(leftItemPath));
    rightItem_.setPath(str::to_utf16(rightItemPath));
}

// Turns every standard exception of the steps, such as those compareItems throws, into errorText_
// and false. When the result is false and errorText_ is empty, the run was stopped and did not
// fail.
bool ItemSelection::analyze(StatusIO& status) {
    // An abort must not show the reason of an earlier failure.
    errorText_.clear();
    try {
        return analyzeSteps(status);
    } catch (const std::exception& e) {
        errorText_ = e.what();
        logging::error("compare failed: {}", errorText_);
        return false;
    }
}

bool ItemSelection::analyzeSteps(StatusIO& status) {
    const ComparingFlag comparing(comparing_);
    outdated_ = false;
    // The hash-cache counts are those of the pass over the listing shown: a
    // listing read again is confirmed by a pass of its own.
    carriedCacheTally_ = {};
    // The records name rows and added lines of the table about to be replaced.
    clearHistory();
    invalidateCaches();
    // A side that fails says why; one that was stopped says nothing.
    const auto failedOn = [this](const Item& side) {
        errorText_ = side.errorText();
        return false;
    };
    // Old texts would otherwise be reported as the reason of this run, because failedOn copies
    // whatever the item holds.
    leftItem_.setErrorText({});
    rightItem_.setErrorText({});

    status.planSteps(kAnalyzeSteps);
    status.setStepString("analyzing left side ");
    leftItem_.setBaseItem(nullptr);
    rightItem_.setBaseItem(nullptr);
    if (!leftItem_.createBaseItem(settings_, status))
        return failedOn(leftItem_);
    if (!rightItem_.createBaseItem(settings_, status))
        return failedOn(rightItem_);
    // Both base items must exist by now, and neither is loaded yet. Pictures may become binary
    // sides here, which is why the byte comparison follows: it acts only on two BinFile sides.
    boundImagePair(leftItem_, rightItem_);
    if (!compareBinaryContent(status))
        return false;

    if (loadsInParallel(leftItem_, rightItem_)) {
        status.setStepString("analyzing both sides ");
        // When both sides failed, the left one's text is shown. When loading was stopped and both
        // texts are empty, errorText_ stays empty too.
        if (!analyzeBothSides(status))
            return failedOn(leftItem_.errorText().empty() ? rightItem_ : leftItem_);
    } else if (!loadSidesInTurn(status)) {
        return false;
    }

    status.setStepString("comparing ");
    return compareItems(leftItem_, rightItem_, table_, settings_, status);
}

// Loads left, then right, and recovers when a picture's decoder asks for more than allowed. If the
// left picture is refused, both sides are loaded after the byte comparison. If the right one is
// refused, the left is loaded again only if it was a picture and has been replaced; otherwise its
// first load stands.
bool ItemSelection::loadSidesInTurn(StatusIO& status) {
    const auto failedOn = [this](const Item& side) {
        errorText_ = side.errorText();
        return false;
    };
    Item* refusedSide = nullptr;
    try {
        // Set before each load, so that the handler knows which side threw.
        refusedSide = &leftItem_;
        if (!leftItem_.load(settings_, status))
            return failedOn(leftItem_);
        status.setStepString("analyzing right side ");
        refusedSide = &rightItem_;
        if (!rightItem_.load(settings_, status))
            return failedOn(rightItem_);
        return true;
    } catch (const ImageOverAllowance& refused) {
        // The pair is compared by its bytes: the refused side and a picture
        // beside it become binary sides, loaded again once compared.
        const bool refusedOnTheLeft = refusedSide == &leftItem_;
        Item& otherSide = refusedOnTheLeft ? rightItem_ : leftItem_;
        const bool otherChanged = compareOverAllowancePairByBytes(leftItem_, rightItem_, refusedOnTheLeft, refused);
        // The replaced sides are new BinFile objects without a comparison, so the bytes are
        // compared before either is loaded.
        if (!compareBinaryContent(status))
            return false;
        if (!refusedSide->load(settings_, status))
            return failedOn(*refusedSide);
        // The right side was not loaded yet when the left one was refused.
        if ((otherChanged || refusedSide == &leftItem_) && !otherSide.load(settings_, status))
            return failedOn(otherSide);
        return true;
    }
}

// Passes at once unless both sides are binary. False means stopped; an unreadable file still gives
// true, so that the load that follows can report it.
bool ItemSelection::compareBinaryContent(StatusIO& status) {
    auto* left = dynamic_cast<BinFile*>(leftItem_.baseItem());
    auto* right = dynamic_cast<BinFile*>(rightItem_.baseItem());
    if (left == nullptr || right == nullptr)
        return true;
    status.setStepString("byte-comparing binary content ");
    ByteCompareResult result;
    const int32_t outcome = BinFile::compareFiles(leftItem_.path(), rightItem_.path(), result, status);
    if (outcome == byte_compare::Aborted)
        return false;
    // Unreadable: each side reads its own file and says why it cannot.
    if (outcome == byte_compare::Compared) {
        // Both sides share one result, and the second argument tells each whether it is the left
        // one.
        left->setComparison(result, true);
        right->setComparison(result, false);
    }
    return true;
}

bool ItemSelection::analyzeBothSides(StatusIO& status) {
    return loadBothSides(leftItem_, rightItem_, settings_, status);
}

std::filesystem::path ItemSelection::sideFolder(int32_t side) const {
    const std::filesystem::path& path = (side == 1 ? leftPath_ : rightPath_).path();
    return hasWildcard(path) ? path.parent_path() : path;
}

// Gives no path for an archive side, a row outside the table, a row with no line on this side, or
// a line whose item has no entry path.
std::optional<std::filesystem::path> ItemSelection::rowPath(int32_t side, int32_t index) {
    Item& shown = side == 1 ? leftItem_ : rightItem_;
    if (shown.isArchive())
        return std::nullopt;
    const DiffRow* entryRow = row(index);
    if (entryRow == nullptr)
        return std::nullopt;
    const int32_t line = side == 1 ? entryRow->left : entryRow->right;
    if (line < 0)
        return std::nullopt;
    const std::optional<std::filesystem::path> entry = shown.entryPath(line);
    if (!entry)
        return std::nullopt;
    return std::filesystem::path(listedEntryPath(sideFolder(side).wstring(), entry->wstring()));
}

// Opens a row's entries as a new selection and returns it without calling analyze on it. Null with
// an empty errorText_ means there was nothing to open; otherwise createChild has copied the
// child's reason.
std::unique_ptr<ItemSelection> ItemSelection::openRow(std::unique_ptr<StatusIO>& statusHolder, int32_t index) {
    errorText_.clear();
    const DiffRow* opened = row(index);
    if (opened == nullptr)
        return nullptr;
    std::optional<std::filesystem::path> left = opened->left >= 0 ? leftItem_.entryPath(opened->left) : std::nullopt;
    std::optional<std::filesystem::path> right =
        opened->right >= 0 ? rightItem_.entryPath(opened->right) : std::nullopt;
    // Only the caret row respects the marked sides; other rows open with whatever they have. If
    // the caret row has entries on both sides but only the left is marked, the child gets the left
    // one alone.
    if (index == caretRow()) {
        if ((markedSides_ & marked_side::Left) == 0)
            left.reset();
        if ((markedSides_ & marked_side::Right) == 0)
            right.reset();
    }
    if (!left && !right)
        return nullptr;

    // A status passed in by the caller is used as it is; a new one is made only for an empty
    // holder, and it then belongs to the caller.
    if (!statusHolder)
        statusHolder = services_.makeStatus ? services_.makeStatus(kOpenRowStatusSteps)
                                            : std::make_unique<SilentStatus>(kOpenRowStatusSteps);
    statusHolder->planSteps(kOpenRowPlannedSteps);
    std::unique_ptr<ItemSelection> child = createChild(left, right, *statusHolder);
    if (!child) {
        statusHolder.reset();
        return nullptr;
    }
    // The mark and caret move only after success, so a failed opening leaves the selection where
    // it was.
    markStart_ = markEnd_ = caretRow_ = index;
    return child;
}

std::unique_ptr<ItemSelection> ItemSelection::createChild(const std::optional<std::filesystem::path>& left,
                                                          const std::optional<std::filesystem::path>& right,
                                                          StatusIO& status) {
    if (!left && !right)
        return nullptr;
    auto child = std::make_unique<ItemSelection>(settings_, services_);
    if (!child->openItems(*this, left, right, status)) {
        // The text has to be copied now, as the child is destroyed on return.
        errorText_ = child->errorText_;
        return nullptr;
    }
    return child;
}

// Opens each side through the parent's item of the same side, with an empty path for a side the
// row lacks. The displayed paths are taken from the items afterwards, because openEntry receives
// the item and may set its path.
bool ItemSelection::openItems(ItemSelection& parent, const std::optional<std::filesystem::path>& left,
                              const std::optional<std::filesystem::path>& right, StatusIO& status) {
    if (!leftItem_.openEntry(left, parent.leftItem_, status)) {
        errorText_ = leftItem_.errorText();
        return false;
    }
    leftPath_.assign(leftItem_.path());
    const bool opened = rightItem_.openEntry(right, parent.rightItem_, status);
    if (!opened)
        errorText_ = rightItem_.errorText();
    rightPath_.assign(rightItem_.path());
    return opened;
}

void ItemSelection::swapSides() {
    leftItem_.exchange(rightItem_);
    // A real copy, because leftPath_ is overwritten before rightPath_ takes the former value.
    const std::filesystem::path formerLeft = leftPath_.path();
    leftPath_.assign(rightPath_.path());
    rightPath_.assign(formerLeft);
}

// Counts the rows once and returns the stored result until the summary is invalidated. The
// returned reference leads to a member, so a later recount changes what the caller sees.
const EntryCounts& ItemSelection::summaryCounts() {
    if (entryCountsValid_)
        return entryCounts_;
    entryCounts_ = {};
    const BaseItem* left = leftItem_.baseItem();
    const BaseItem* right = rightItem_.baseItem();
    const bool leftListed = left != nullptr && left->isFolder();
    const bool rightListed = right != nullptr && right->isFolder();
    for (const DiffRow& counted : table_.rows) {
        // Background hashing changes the flags meanwhile.
        const uint32_t flags = counted.loadFlags();
        const FFPtr leftEntry = counted.left >= 0 && leftListed ? left->entryAt(counted.left) : nullptr;
        const FFPtr rightEntry = counted.right >= 0 && rightListed ? right->entryAt(counted.right) : nullptr;
        // Tested before everything else, so a row covered by a folder that was not entered is left
        // out of the file counts.
        if (not_entered::coversRow(leftEntry.get(), rightEntry.get())) {
            ++entryCounts_.notEntered;
            // At most one folder is named per row, the left one if it qualifies. Once the name
            // list is full, rows still add to notEntered, but neither names nor the reason counts
            // grow.
            for (const FF* folder : {leftEntry.get(), rightEntry.get()}) {
                if (not_entered::isFolder(folder) &&
                    entryCounts_.notEnteredFolders.size() < EntryCounts::kNotEnteredNamesKept) {
                    entryCounts_.notEnteredFolders.push_back(folder->relPath);
                    if (folder->notEntered == not_entered_reason::kLevelLimit)
                        ++entryCounts_.namedAtLevelLimit;
                    else if (folder->notEntered == not_entered_reason::kLinkNotFollowed)
                        ++entryCounts_.namedLinksNotFollowed;
                    else if (folder->notEntered == not_entered_reason::kMembersBelowLeftOut)
                        ++entryCounts_.namedMembersBelowLeftOut;
                    break;
                }
            }
            continue;
        }
        // On a paired row the left entry decides whether this is a folder; folder rows are not
        // counted.
        const FFPtr& entry = leftEntry ? leftEntry : rightEntry;
        if (!entry || entry->isFolder())
            continue;
        // Pending is tested before Different, so a row with both flags counts as pending until its
        // content has been compared.
        if (counted.left < 0)
            ++entryCounts_.onlyRight;
        else if (counted.right < 0)
            ++entryCounts_.onlyLeft;
        else if (flags & RowFlags::ContentPending)
            ++entryCounts_.pending;
        else if (flags & RowFlags::Different)
            ++entryCounts_.different;
        else
            ++entryCounts_.identical;
    }
    entryCountsValid_ = true;
    return entryCounts_;
}

// Decides a pending row on demand from its two entries. Rows with one side only, rows already
// decided and rows queued for hashing are left alone.
void ItemSelection::refreshRowStatus(int32_t index) {
    if (row(index) == nullptr)
        return;
    DiffRow& pending = table_.rows[static_cast<size_t>(index)];
    const uint32_t flags = pending.loadFlags();
    if (pending.left < 0 || pending.right < 0 || (flags & RowFlags::ContentPending) == 0)
        return;
    // The hash task decides it; deciding here as well would race with it.
    if (flags & RowFlags::HashQueued)
        return;
    const BaseItem* left = leftItem_.baseItem();
    const BaseItem* right = rightItem_.baseItem();
    if (left == nullptr || right == nullptr)
        return;

    // Stands when an entry is missing or the right side is no folder, so such a row becomes a
    // difference and does not stay pending.
    EntryCompareResult result = EntryCompareResult::Different;
    const FFPtr leftEntry = left->entryAt(pending.left);
    const FFPtr rightEntry = right->entryAt(pending.right);
    if (right->isFolder() && leftEntry && rightEntry) {
        const int16_t dirFlags = settings_.dirFlags;
        // A pair found by move or rename detection differs in name by design,
        // as the table building knows.
        const bool ignoreName =
            (dirFlags & dir_flags::IgnoreNameCase) != 0 || leftEntry->renamed != 0 || rightEntry->renamed != 0;
        result = leftEntry->compare(*rightEntry, (dirFlags & dir_flags::IgnoreDate) != 0,
                                    (dirFlags & dir_flags::IgnoreTime) != 0, (dirFlags & dir_flags::IgnoreSize) != 0,
                                    ignoreName);
    }
    // A result of ContentNeeded matches neither branch, and the row stays pending.
    if (result == EntryCompareResult::Equal)
        pending.clearFlags(RowFlags::ContentPending | RowFlags::Different | RowFlags::NearDifference);
    else if (result == EntryCompareResult::Different)
        pending.changeFlags(RowFlags::ContentPending, RowFlags::Different | RowFlags::NearDifference);
    // The flags are read again and set against those from the start, so the cached counts and
    // matches survive a call that changed nothing.
    if (pending.loadFlags() != flags)
        invalidateCaches();
}

void ItemSelection::invalidateCaches() {
    invalidateSummary();
    findCache_.invalidate();
}

int32_t ItemSelection::nextDifference(int32_t start, int32_t count, bool visibleOnly) {
    return navigator_.nextDifference(start, count, visibleOnly);
}

int32_t ItemSelection::previousDifference(int32_t start, int32_t count, bool visibleOnly) {
    return navigator_.previousDifference(start, count, visibleOnly);
}

// A negative index starts at row 0, while one at or past the end comes back unchanged: with 10
// rows, 12 gives 12.
int32_t ItemSelection::nextBlockBoundary(int32_t index) {
    const int32_t from = std::max(index, 0);
    return from < table_.rowCount() ? navigator_.scanForward(from, -1, true) : from;
}

int32_t ItemSelection::previousBlockBoundary(int32_t index) {
    return index > 0 ? navigator_.scanBackward(index, -1, true) : 0;
}

// Returns the number of matching rows and the caret's 1-based place among them. With matches in
// rows 4, 9 and 20, a caret on row 9 gives count 3 and position 2; on row 10 the count is the same
// and position keeps its default.
MatchPosition ItemSelection::findMatches(int32_t caret, std::string_view text, bool caseSensitive, bool wholeWord) {
    if (text.empty())
        return {};
    FindKey key{std::string(text), caseSensitive, wholeWord, viewSide_, navigator_.showsAll()};
    const std::vector<int32_t>* found = findCache_.rowsFor(key);
    // The search uses text and not key.text, since the key may already have been moved from when
    // findAll runs.
    if (found == nullptr)
        found = &findCache_.store(
            std::move(key),
            RowSearch(navigator_).findAll(text, caseSensitive, wholeWord, viewSide_, leftItem_, rightItem_));
    MatchPosition result;
    result.count = static_cast<int32_t>(found->size());
    // The binary search depends on the rows being in ascending order.
    const auto at = std::lower_bound(found->begin(), found->end(), caret);
    if (at != found->end() && *at == caret)
        result.position = static_cast<int32_t>(at - found->begin()) + 1;
    return result;
}

// start may lie below end, as firstMarkedRow takes the smaller. sides is a set of marked_side
// bits, which openRow tests for the caret row.
void ItemSelection::setMark(int32_t start, int32_t end, int32_t sides) {
    markStart_ = start;
    markEnd_ = end;
    markedSides_ = sides;
}
