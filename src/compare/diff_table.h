#pragma once
// The result of every comparison: rows pairing a left and a right line (or
// folder entry), with flags. The table marks the context rows around each
// difference itself while a producer appends, so producers only say whether
// the rows they append are equal or different.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "compare/row_key.h"

// Bits of DiffRow::flags.
namespace RowFlags {
// The sides differ, or one side is missing.
constexpr uint32_t Different = 0x1;
// Folder row paired by the detection of moved or renamed files.
constexpr uint32_t RelocatedPair = 0x2;
constexpr uint32_t LeftEdited = 0x4;
// Folder row whose file pair was opened from the folder view.
constexpr uint32_t PairOpened = 0x8;
constexpr uint32_t RightEdited = 0x10;
// A difference, or within the context distance of one; rows without it are
// hidden while matching areas are not shown.
constexpr uint32_t NearDifference = 0x40;
// Folder entries agree in metadata; their contents are not compared yet.
constexpr uint32_t ContentPending = 0x80;
// A content-hash task for the row is queued or running.
constexpr uint32_t HashQueued = 0x100;
}  // namespace RowFlags

struct DiffRow {
    // Line or entry index on each side; -1 no line; below -1 a line added by an
    // edit, named by the id its item handed out.
    int32_t left = -1;
    int32_t right = -1;
    // Background workers change the flags of folder rows while the view reads
    // them: once a table may have a content pass, go through the helpers below.
    alignas(std::atomic_ref<uint32_t>::required_alignment) uint32_t flags = 0;

    uint32_t loadFlags() const {
        return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(flags)).load(std::memory_order_acquire);
    }
    void setFlags(uint32_t bits) { std::atomic_ref<uint32_t>(flags).fetch_or(bits, std::memory_order_acq_rel); }
    void clearFlags(uint32_t bits) { std::atomic_ref<uint32_t>(flags).fetch_and(~bits, std::memory_order_acq_rel); }
    // Clears, then sets, as one change: a reader never sees the row half decided.
    void changeFlags(uint32_t clear, uint32_t set) {
        std::atomic_ref<uint32_t> word(flags);
        uint32_t seen = word.load(std::memory_order_relaxed);
        while (!word.compare_exchange_weak(seen, (seen & ~clear) | set, std::memory_order_acq_rel,
                                           std::memory_order_relaxed)) {
        }
    }

    friend bool operator==(const DiffRow&, const DiffRow&) = default;
};

class DiffTable {
public:
    DiffTable() = default;
    DiffTable(const DiffTable&) = default;
    DiffTable& operator=(const DiffTable&) = default;
    DiffTable(DiffTable&&) = default;
    DiffTable& operator=(DiffTable&&) = default;
    virtual ~DiffTable();

    // The key a background task names a row by; see RowGate.
    RowKey rowKey(int32_t index);
    // Called before rows are reordered or replaced in place: keys made
    // earlier stop naming any row.
    void renewRowKeys() { rowGate.renew(); }
    // Empties the table for a new comparison; earlier keys are dropped.
    void clearRows();

    // Flags of the rows appended from now on: 0 for equal rows, Different for
    // changed ones; a folder table gives each row's whole flag value.
    virtual void setRunFlags(uint32_t flags);

    // Appends a row flagged from the run state and marks the context rows
    // before and after each difference.
    void appendRow(int32_t left, int32_t right);
    // Marks the context rows anew from the Different flags alone, after a pass
    // changed the rows in place.
    void markContext();

    // Writes this side's indices of `lines` into the rows from `start`, flagging
    // them Different and edited. Lines beyond `count` fill the following rows
    // that have no line on this side, then go into new rows; when `lines` is
    // shorter, the rest of the range loses its line on this side. The other side
    // is never touched. Returns the number of rows written.
    // The caller keeps start + count within the table.
    int32_t writeSide(bool right, int32_t start, int32_t count, const DiffTable& lines);

    // Replaces `count` rows from `start` by all rows of `source`; returns the
    // number of rows written. The caller keeps start + count within the table.
    int32_t replaceRows(int32_t start, int32_t count, const DiffTable& source);

    // A plain table holding copies of at most `count` rows from `start`, none
    // past the end.
    std::unique_ptr<DiffTable> copyRows(int32_t start, int32_t count) const;

    int32_t rowCount() const { return static_cast<int32_t>(rows.size()); }

    // How many shown rows the view moves going from row `from` to row `to`:
    // the shown rows in [from, to), negative (those in [to, from)) upwards.
    // With hideMatching only rows flagged Different or NearDifference are
    // shown. Rows outside the table are clamped to it; 0 when `from` lies
    // past the table.
    int32_t shownDistance(int32_t from, int32_t to, bool hideMatching) const;

    // First, so that an assignment renews the keys before the rows change.
    RowGateHolder rowGate;
    std::vector<DiffRow> rows;
    // Widest line of either side in columns, set by a text producer.
    int32_t width = 0;
    uint32_t runFlags = 0;
    // Rows before and after each difference that are marked NearDifference.
    uint32_t contextDistance = 0;
    // Run flags in force when the last row was appended.
    uint32_t lastRunFlags = 0;
    // How many of the next appended rows are still within the context of a
    // difference that ended shortly before.
    int32_t trailingMarks = 0;
};

// The table a pair selection owns and edits change; undo keeps plain
// DiffTable copies.
class EditableDiffTable : public DiffTable {
public:
    using DiffTable::DiffTable;
};
