#pragma once
// The last page of the view: the top row that ends it with the last shown
// row, and a top row moved up to it where the rows below would leave the
// page part empty.
#include <cstdint>

class IScrollModel;

// The top row that puts the last shown row on the last of `wholeRows` rows
// (a page without one whole row shows the last row at its top); where every
// shown row fits, the first shown row. -1 when no row is shown.
int32_t last_page_top(IScrollModel& model, int32_t wholeRows, bool hideMatching);

// The model's top row, or the top of the last page where the top row lies
// below it: a page that the rows can fill is then full. A full page is told
// by walking its own rows, no more of the table than filling it reads.
int32_t page_filling_top(IScrollModel& model, int32_t wholeRows, bool hideMatching);
