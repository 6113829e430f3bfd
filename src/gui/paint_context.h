#pragma once
// Everything one paint of a comparison view reads: the target, the view's
// layout and row cache, the pair, the settings and colours, the background
// queue with the view's fading hash bands, and the search to highlight.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "gui/translucent_fill.h"
#include "settings/compare_settings.h"

class BgdQueue;
class DeviceContext;
class ItemSelection;
class RowCache;
class ScopedFont;
struct ColorScheme;
struct ViewMetrics;

// The last search, drawn as highlights in the rows.
struct SearchHighlight {
    std::string text;
    bool matchCase = false;
    bool wholeWord = false;

    bool operator==(const SearchHighlight&) const = default;
};

// The hashing band of one row: per side its percent and when its fade began
// (0 while hashing runs), and when the entry was last drawn.
struct HashProgressEntry {
    int32_t percent[2] = {0, 0};
    uint32_t fadeStart[2] = {0, 0};
    uint32_t lastUpdate = 0;
};
using HashProgressMap = std::unordered_map<int32_t, HashProgressEntry>;

// Milliseconds since start-up (GetTickCount); tests give their own clock.
using TickSource = std::function<uint32_t()>;

struct PaintContext {
    PaintContext(DeviceContext& target, const ViewMetrics& metrics, ItemSelection* model, RowCache& rowCache,
                 std::shared_ptr<ScopedFont> headerFont, int32_t firstColumn, const CompareSettings& settings,
                 const ColorScheme& colours, BgdQueue* queue, HashProgressMap* hashProgress,
                 const SearchHighlight& search, TickSource ticks = {});

    DeviceContext& target;
    const ViewMetrics& metrics;
    ItemSelection* model;
    RowCache& rowCache;
    std::shared_ptr<ScopedFont> headerFont;
    // Null: the line numbers are drawn in the text font.
    std::shared_ptr<ScopedFont> lineNumberFont;
    bool leftImage = false;
    bool rightImage = false;
    int32_t viewSide = 0;
    int32_t separatorX = 0;
    int32_t clientWidth = 0;
    int32_t firstColumn = 0;
    bool folderView = false;
    bool inlineDifferences = false;
    // Nothing of the items may be read: a worker is loading them.
    bool comparing = false;
    // The sides (bit 0 left, bit 1 right) with an edited row, kept by the view.
    int32_t editedSides = 0;
    CompareSettings settings;
    const ColorScheme& colours;
    BgdQueue* queue;
    HashProgressMap* hashProgress;
    SearchHighlight search;
    // The search text as compared: upper-cased unless the case must match.
    std::string needle;
    TickSource ticks;
    TranslucentFill translucent;

    uint32_t now() const;
};
