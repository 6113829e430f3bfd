#pragma once
// The pixel size a picture's header gives.
#include <cstdint>

struct ImageDimensions {
    uint32_t width = 0;
    uint32_t height = 0;

    uint64_t pixels() const { return uint64_t{width} * height; }
    bool operator==(const ImageDimensions&) const = default;
};
