#pragma once
// What the scroll arithmetic reads of a view, copied from it for one
// computation.
#include <cstdint>

class ICachedTableRows;
class IScrollModel;
class IScrollOptions;
struct ViewMetrics;

struct ScrollContext {
    IScrollModel& model;
    const ViewMetrics& metrics;
    const ICachedTableRows& rowCache;
    const IScrollOptions& options;
    int32_t rowCount = 0;  // -1 for an empty table
    int32_t visibleRows = 0;
    int32_t lastTopRow = 0;
    int32_t longestLine = 0;  // the largest first column
    int32_t firstColumn = 0;
};
