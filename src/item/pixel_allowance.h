#pragma once
// The bytes the decoder's bitmaps may take on this thread while a scope
// lasts: a bitmap past what is left is not made, whatever the file claims
// for it (a thumbnail, a layer, a second picture).
#include <cstddef>
#include <cstdint>

class PixelAllowance {
public:
    // 0 lets no bitmap with pixels be made, as while only a header is read.
    explicit PixelAllowance(uint64_t bytes);
    ~PixelAllowance();
    PixelAllowance(const PixelAllowance&) = delete;
    PixelAllowance& operator=(const PixelAllowance&) = delete;

private:
    // What the thread was allowed before; given back at the end.
    size_t before_;
};
