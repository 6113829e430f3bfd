#pragma once
// How a vertical move of the view by some shown rows is carried out with the
// least repainting: how far the top row and the drawn picture move, and which
// part of the client area is scrolled and which repainted.
#include <windows.h>

#include <cstdint>

struct ScrollContext;

struct VerticalScrollPlan {
    static constexpr int32_t Nothing = 0;
    static constexpr int32_t RepaintAll = 1;
    // Scroll scrollRect by -pixels and repaint repaintRect; the caret's drawn
    // row stays in place (at the top or at the bottom of the page).
    static constexpr int32_t ScrollBesideCaret = 2;
    // Scroll scrollRect by -pixels and repaint repaintRect.
    static constexpr int32_t ScrollRows = 3;

    int32_t rows = 0;    // table rows the model's top row moves
    int32_t shift = 0;   // drawn rows the picture moves (fewer when rows are hidden)
    int32_t pixels = 0;  // shift * rowPitch
    bool force = false;  // repaint even when nothing moves
    int32_t kind = Nothing;
    RECT scrollRect{};
    RECT repaintRect{};

    static VerticalScrollPlan compute(const ScrollContext& context, int32_t rows, bool force);
};
