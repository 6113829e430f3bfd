/*
 * Words the text for a picture left undecoded, giving its size and the pixel limit.
 */
#include "item/image_dimensions.h"

#include <fmt/format.h>

std::string undecodedImageText(ImageDimensions dimensions) {
    return fmt::format("Image of {} x {} pixels, not decoded (more than {} pixels): compared by its bytes",
                       dimensions.width, dimensions.height, kMaxDecodedImagePixels);
}
