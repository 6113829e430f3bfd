#pragma once
// The first column a horizontal scroll code leads to: the scroll bar's own
// codes and the view's commands Scroll Left/Right and Start/End of Line.
#include <cstdint>

struct ScrollContext;

struct HorizontalScrollResult {
    int32_t firstColumn = 0;
    int32_t delta = 0;  // new first column minus the old one
    bool changed = false;
};

namespace HorizontalScroll {
// Codes beyond the scroll bar's, sent by the view's commands.
inline constexpr int32_t ScrollLeft = 152;
inline constexpr int32_t ScrollRight = 153;
inline constexpr int32_t LineStart = 154;
inline constexpr int32_t LineEnd = 155;

// A page is one tab stop; any unknown code leaves the column alone.
HorizontalScrollResult compute(const ScrollContext& context, int32_t code, int32_t thumb);
}  // namespace HorizontalScroll
