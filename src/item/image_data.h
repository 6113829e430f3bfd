#pragma once
// One decoded picture: the bitmap FreeImage loaded, its size, depth and
// format, and the copy last drawn, kept for repaints at the same size.
#include <cstdint>
#include <string>

#include "item/free_image_bitmap.h"

class DeviceContext;

class ImageData {
public:
    ImageData(FreeImageBitmap bitmap, std::string format);
    ImageData(const ImageData&) = delete;
    ImageData& operator=(const ImageData&) = delete;

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t bitsPerPixel() const { return bitsPerPixel_; }
    // FreeImage's name of the format ("PNG", "JPEG"); may be empty.
    const std::string& format() const { return format_; }
    FIBITMAP* bitmap() const { return bitmap_.get(); }

    // The drawable copy at that size (see makeDrawableCopy): made at the first
    // request for a size and kept until another size is asked for. Null when
    // none can be made.
    FIBITMAP* drawableCopy(int32_t width, int32_t height);

    // The whole picture scaled into the rectangle, through GDI+. When it
    // cannot be drawn the rectangle is filled with the silver background and
    // the reason logged once; nothing is thrown.
    void draw(DeviceContext& target, int32_t x, int32_t y, int32_t width, int32_t height);

private:
    // Logs the first failure to draw only: paints come often.
    void reportDrawFailure(const char* reason);

    FreeImageBitmap bitmap_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t bitsPerPixel_ = 0;
    std::string format_;
    FreeImageBitmap drawn_;
    int32_t drawnWidth_ = 0;
    int32_t drawnHeight_ = 0;
    bool failureReported_ = false;
};
