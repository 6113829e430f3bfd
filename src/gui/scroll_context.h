#pragma once
// What the scroll arithmetic reads of a view.
#include <cstdint>

class IScrollModel;
class RowCache;
struct ViewMetrics;

struct ScrollContext {
    IScrollModel& model;
    const ViewMetrics& metrics;
    const RowCache& rowCache;
    bool showsMatchingAreas = true;
    int32_t rowCount = 0;
    int32_t visibleRows = 0;
    int32_t lastTopRow = 0;
    int32_t longestLine = 0;
    int32_t firstColumn = 0;
};
