/*
 * Takes a picture's measurements from its bitmap once, keeps a single drawable copy for the last
 * size asked for, and logs one drawing failure per picture.
 */
#include "item/image_data.h"

#include <windows.h>

#include <FreeImage.h>

#include <utility>

#include "item/drawable_image.h"
#include "util/logging.h"

ImageData::ImageData(FreeImageBitmap bitmap, std::string format)
    : bitmap_(std::move(bitmap)), format_(std::move(format)) {
    if (bitmap_) {
        width_ = static_cast<int32_t>(FreeImage_GetWidth(bitmap_.get()));
        height_ = static_cast<int32_t>(FreeImage_GetHeight(bitmap_.get()));
        bitsPerPixel_ = static_cast<int32_t>(FreeImage_GetBPP(bitmap_.get()));
    }
}

FIBITMAP* ImageData::drawableCopy(int32_t width, int32_t height) {
    // A failed copy leaves null here, so the same size is tried again.
    if (drawn_ && width == drawnWidth_ && height == drawnHeight_)
        return drawn_.get();
    // Freed first so that old and new copies never coexist; pointers returned earlier dangle from
    // here.
    drawn_.reset();
    drawn_ = makeDrawableCopy(bitmap_.get(), width, height);
    drawnWidth_ = width;
    drawnHeight_ = height;
    return drawn_.get();
}

void ImageData::reportDrawFailure(const char* reason) {
    if (failureReported_)
        return;
    failureReported_ = true;
    logging::error("cannot draw {} image of {} x {} at {} bits per pixel: {}", format_, width_, height_, bitsPerPixel_,
                   reason);
}
