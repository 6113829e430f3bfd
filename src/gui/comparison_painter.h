#pragma once
// The parts of a comparison view around its rows: the two-line header of
// each side, the column-header bar of folder views and the status bar. The
// rows are rows_painter's.
#include <cstdint>
#include <string>
#include <string_view>

#include "view/status_segment.h"

struct PaintContext;

// The status bar with the view's status segments, fitted to its width.
void paint_status_bar(PaintContext& context, const StatusSegments& segments);
// Both header boxes and their frame; empty boxes while the pair is compared.
void paint_header(PaintContext& context);
// The column-header bar of a folder view; an empty band while compared.
void paint_column_bar(PaintContext& context);
