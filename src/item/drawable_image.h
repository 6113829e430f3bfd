#pragma once
// The copy of a decoded image that is drawn: 32 bits per pixel (bytes B, G,
// R, A, rows bottom up, as FreeImage keeps them), scaled to the drawn size,
// translucent parts laid over the silver background and every pixel opaque.
#include <cstdint>

#include "item/free_image_bitmap.h"

struct FIBITMAP;

// Silver behind translucent pixels, as 0x00RRGGBB.
inline constexpr uint32_t kImageBackgroundRgb = 0xC0C0C0;

// Covers every pixel type FreeImage loads: standard bitmaps of any depth and
// 16-bit-per-channel colour directly, floating-point colour tone-mapped,
// single-channel integer and floating-point types scaled to 8-bit grey. Null
// for an unknown type, a size below 1 or no memory; never throws.
FreeImageBitmap makeDrawableCopy(FIBITMAP* source, int32_t width, int32_t height);

// A palette picture of 1 or 8 bits whose palette is a ramp of grey, black
// or white first, and not transparent: scaled as 8-bit grey and widened to
// 32 bits once small. A transparent one is widened first, which keeps its
// alpha; so is a 4-bit one, whose palette FreeImage's scaling reads only
// when it takes it for colours (a ramp of 0 to 15 it reads through none).
bool isGreyPalette(FIBITMAP* bitmap);
