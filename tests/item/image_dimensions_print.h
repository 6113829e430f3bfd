#pragma once
// Pixel sizes as a failed expectation shows them: "64 x 40".
#include <ostream>

#include "item/image_dimensions.h"

inline void PrintTo(const ImageDimensions& dimensions, std::ostream* out) {
    *out << dimensions.width << " x " << dimensions.height;
}
