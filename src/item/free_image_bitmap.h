#pragma once
// Owner of one FreeImage bitmap, released with FreeImage_Unload.
#include <memory>

struct FIBITMAP;

struct FreeImageUnload {
    void operator()(FIBITMAP* bitmap) const noexcept;
};

using FreeImageBitmap = std::unique_ptr<FIBITMAP, FreeImageUnload>;
