#pragma once
// The rows of a comparison view: per row and shown pane the line-number box
// and the text in the colours of the row's state, block lines where rows are
// hidden or a side's lines are missing, inline differences, search hits and
// the fading band of background hashing; then the area below the last row.
#include <cstdint>

struct PaintContext;

// Rows 0 through lastIndex of the row cache, with the text font selected.
void paint_rows(PaintContext& context, int32_t lastIndex);

// The fading hashing band of the row drawn at [top, bottom); erases the
// row's entry once both sides have faded.
void paint_hash_overlay(PaintContext& context, int32_t row, int32_t top, int32_t bottom);

// Band of the hashing fade, in milliseconds.
inline constexpr uint32_t hash_fade_ms = 300;
