#pragma once
// The combined list of a folder comparison: the entries of two listed trees
// paired by name (exactly, then ignoring case), then as moved and renamed
// files and renamed folders, sorted for display and written as the rows of a
// difference table. It also sorts a single side listed alone.
#include <cstdint>
#include <memory>
#include <vector>

#include "file/folder_entry.h"
#include "settings/compare_settings.h"

class DiffTable;
class StatusIO;

// What one build pairs and how it sorts; made by the caller for each build.
struct DirMatchSettings {
    int32_t sortKey = sort_mode::Name;  // a SortKey value
    uint8_t ignoreCase = 0;
    uint8_t byPartner = 0;  // sort paired entries by their right side
    uint8_t descending = 0;
    uint8_t detectRenamed = 0;
    const std::vector<FFPtr>* leftEntries = nullptr;
    const std::vector<FFPtr>* rightEntries = nullptr;
    uint8_t pairSides = 0;  // 0: the left side is listed alone, rightEntries unread
};

class DirEntryList {
public:
    DirEntryList() = default;
    // Partner and row links are owning pointers, partners mutual: the list
    // drops the links it made when it goes, so that its records do not keep
    // each other alive. One list at a time pairs a set of records.
    ~DirEntryList();
    DirEntryList(const DirEntryList&) = delete;
    DirEntryList& operator=(const DirEntryList&) = delete;
    DirEntryList(DirEntryList&& other) noexcept;
    DirEntryList& operator=(DirEntryList&& other) noexcept;

    // Pairs (when the pairing flags changed or nothing is built) and sorts.
    // False when the status asked to stop; the list is then empty and no
    // record keeps a link.
    bool build(const DirMatchSettings& s, StatusIO* status);

    // One row per shown entry or pair, flagged by comparing the pair. Sets the
    // row lookups: element k's leftAt / rightAt is the entry of left / right
    // line k. False when the status asked to stop.
    bool buildTable(DiffTable& table, StatusIO& status);

    // Element i, empty past the end.
    FFPtr at(uint32_t i) const;

    // Empties the list and drops every link it made (the owner rescans).
    void clear();

    // The combined list: every left entry, then the unpaired right ones, in
    // the order of the last build. Read-only for everyone but the list.
    std::vector<FFPtr> entries;
    uint8_t ignoreCase = 0;
    uint8_t detectRenamed = 0;
    // The comparison's settings; the table building reads dirFlags.
    const CompareSettings* settings = nullptr;

private:
    bool pairByName(const DirMatchSettings& s, StatusIO* status);
    bool pairIgnoringCase(std::vector<FFPtr>& unpairedRight, StatusIO* status);
    // Ends an aborted build: the list is discarded unread (an aborted sort may
    // have left it holding moved-from pointers) and the links are dropped.
    bool abandon(const DirMatchSettings& s);
    void dropLinks();

    // The last build paired two sides, so the partner links of the list's
    // entries are its own to drop.
    bool pairedSides_ = false;
    // The entry lists the list was last paired from.
    const std::vector<FFPtr>* builtLeft_ = nullptr;
    const std::vector<FFPtr>* builtRight_ = nullptr;
};
