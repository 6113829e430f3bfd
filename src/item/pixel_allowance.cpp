#include "item/pixel_allowance.h"

#include <windows.h>

#include <FreeImage.h>

#include <algorithm>

PixelAllowance::PixelAllowance(uint64_t bytes) : before_(FreeImage_GetThreadPixelAllowance()) {
    // The library's "no limit" is the largest size: any smaller count is one.
    FreeImage_SetThreadPixelAllowance(static_cast<size_t>(std::min<uint64_t>(bytes, FREEIMAGE_NO_PIXEL_LIMIT - 1)));
}

PixelAllowance::~PixelAllowance() {
    FreeImage_SetThreadPixelAllowance(before_);
}
