#pragma once
// Where a mouse position falls in a comparison view. The view fills it from
// its layout; a message that involves no view carries the defaults.
#include <windows.h>

#include <cstdint>

class ICachedTableRows;
struct ViewMetrics;

// What the hit test reads of a view, copied from it for one computation.
struct ViewHitSource {
    const ViewMetrics& metrics;
    const ICachedTableRows& rowCache;
    int32_t viewSide = 0;  // 0 both panes, 1 left only, 2 right only
    int32_t visibleRows = 0;
    int32_t rowCount = 0;
};

struct ViewHit {
    static constexpr int32_t zoneAbove = 0;  // y at or above the client area's top
    static constexpr int32_t zoneHeader = 1;
    static constexpr int32_t zoneColumnBar = 2;  // column headers of a folder view
    static constexpr int32_t zoneRows = 3;
    static constexpr int32_t zoneStatus = 4;

    static constexpr int32_t sideNone = 0;
    static constexpr int32_t sideLeft = 1;
    static constexpr int32_t sideRight = 2;

    int32_t clientWidth = 0;
    int32_t x = 0;          // signed low word of lParam
    int32_t rowY = 0;       // signed high word of lParam minus rowsTop
    int32_t rowsTop = 0;    // y of the first text row
    int32_t barHeight = 0;  // one header or status bar
    int32_t rowPitch = 0;
    int32_t charWidth = 0;       // average character width of the text font
    int32_t row = -1;            // comparison-table row under the point
    bool nearSeparator = false;  // within 4 pixels of the pane separator
    int32_t side = sideNone;     // sideNone, sideLeft or sideRight
    // The drawn row in zoneRows (0 = first drawn row); otherwise -1 header,
    // -2 column-header bar, -4 status bar, -5 above the client area.
    int32_t visibleRow = -4;
    int32_t zone = zoneStatus;

    // The point of a mouse message's lParam against the view.
    static ViewHit compute(const ViewHitSource& view, LPARAM lParam);
};
static_assert(sizeof(ViewHit) == 12 * sizeof(int32_t));
