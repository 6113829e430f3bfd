#pragma once
// The combined entry list of a folder comparison: each left entry paired with
// the right entry of the same name and folder, sorted for display, and the
// rows of the difference table written from it.
#include <cstdint>
#include <vector>

#include "compare/compare_settings.h"
#include "compare/entry_order.h"
#include "compare/folder_entry.h"

class DiffTable;
class StatusIO;

struct DirMatchSettings {
    int32_t sortKey = sort_mode::Name;
    uint8_t ignoreCase = 0;
    uint8_t byPartner = 0;
    uint8_t descending = 0;
    uint8_t detectRenamed = 0;
    const std::vector<FFPtr>* leftEntries = nullptr;
    const std::vector<FFPtr>* rightEntries = nullptr;
    uint8_t pairSides = 1;  // 0: the left side is listed alone
};

class DirEntryList {
public:
    // False when aborted; the list is then empty.
    bool build(const DirMatchSettings& settings, StatusIO* status);
    // One row per shown entry or pair; false when aborted.
    bool buildTable(DiffTable& table, StatusIO& status);
    // Empty past the end.
    FFPtr at(uint32_t index) const;

    std::vector<FFPtr> entries;
    uint8_t ignoreCase = 0;
    uint8_t detectRenamed = 0;
    const CompareSettings* settings = nullptr;
};
