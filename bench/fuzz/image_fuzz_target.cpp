// libFuzzer's target for the picture path, as the program takes a picture
// to compare it (src/item/img_file.cpp): the file opened once, its format
// told by FreeImage's codecs within what a header may take, its header read
// and what decoding and drawing it cost worked out, a picture within the
// bound decoded under the allowance its header accounts for, and the copy
// that is drawn made at a pane's size. The engine's own files are compiled
// natively for it (bench/fuzz-images.sh), the allocation hooks among them,
// over the stand-ins of bench/fuzz/native for the few Windows calls.
#include <sys/mman.h>
#include <unistd.h>

#include <FreeImage.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

#include "item/drawable_image.h"
#include "item/image_library.h"
#include "item/image_source.h"

namespace {

// The picture lies in a file in memory, read through a path as the program
// reads one.
int pictureFile = -1;
std::string picturePath;

// About the size of a comparison pane: the drawn copy is scaled to fit it.
constexpr uint32_t kPaneWidth = 640;
constexpr uint32_t kPaneHeight = 480;

bool holdPicture(const uint8_t* data, size_t size) {
    if (ftruncate(pictureFile, 0) != 0)
        return false;
    size_t written = 0;
    while (written < size) {
        const ssize_t now = pwrite(pictureFile, data + written, size - written, static_cast<off_t>(written));
        if (now <= 0)
            return false;
        written += static_cast<size_t>(now);
    }
    return true;
}

void drawAtPaneSize(FIBITMAP* bitmap) {
    const uint32_t width = FreeImage_GetWidth(bitmap);
    const uint32_t height = FreeImage_GetHeight(bitmap);
    if (width == 0 || height == 0)
        return;
    const double scale = std::min({1.0, double{kPaneWidth} / width, double{kPaneHeight} / height});
    const auto drawnWidth = std::max<int32_t>(1, static_cast<int32_t>(width * scale));
    const auto drawnHeight = std::max<int32_t>(1, static_cast<int32_t>(height * scale));
    (void)makeDrawableCopy(bitmap, drawnWidth, drawnHeight);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    pictureFile = memfd_create("picture", MFD_CLOEXEC);
    if (pictureFile < 0) {
        std::perror("memfd_create");
        std::abort();
    }
    picturePath = "/proc/self/fd/" + std::to_string(pictureFile);
    initImageLibrary();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!holdPicture(data, size))
        std::abort();
    try {
        ImageSource source(picturePath, ImageSource::Sharing::NoOtherWriter);
        if (!source.recognised())
            return 0;
        const std::optional<ImageHeader> header = source.header();
        if (!header || header->decodeBytes() > kMaxImageDecodeBytes)
            return 0;
        clearImageMessage();
        ImageSource::Decoded decoded = source.decode();
        if (decoded.bitmap)
            drawAtPaneSize(decoded.bitmap.get());
    } catch (const std::system_error&) {
        // The file could not be opened: no picture to decode.
    }
    return 0;
}
