#include "item/image_library.h"

#include <windows.h>

#include <FreeImage.h>
#include <ImfHeader.h>

#include <cstdlib>
#include <cstring>
#include <system_error>

#include "item/image_source.h"

namespace {

// The library reports through one process-wide callback; each thread keeps
// the message of its own last call, cut to kMaxImageMessageBytes. A plain
// array: a thread_local object with a destructor corrupts the heap when a
// short-lived thread ends under this toolchain's thread runtime.
constexpr size_t kMaxImageMessageBytes = 1024;
thread_local char lastMessage[kMaxImageMessageBytes];

void keepMessage(FREE_IMAGE_FORMAT, const char* message) {
    const size_t length = message != nullptr ? strnlen(message, kMaxImageMessageBytes - 1) : 0;
    std::memcpy(lastMessage, message != nullptr ? message : "", length);
    lastMessage[length] = '\0';
}

void shutDownLibrary() {
    FreeImage_DeInitialise();
}

bool startLibrary() {
    // True: no plug-in files are searched for. Otherwise the library makes the
    // program's folder current and loads every *.fip found beside the exe,
    // which is code planted by whoever can drop a file there.
    FreeImage_Initialise(TRUE);
    FreeImage_SetOutputMessage(keepMessage);
    // OpenEXR registers its attribute types once for the process, on the
    // first header it makes: made here, no picture's allowance pays for them,
    // and a refused allocation cannot leave them half registered.
    Imf::staticInitialize();
    // Its signature is two words of C ("#define"), and its decoder never
    // returns on some short files.
    FreeImage_SetPluginEnabled(FIF_XBM, FALSE);
    // The size of the bitmap it allocates lies among its drawing commands,
    // past any header: no picture of it could be measured before decoding.
    FreeImage_SetPluginEnabled(FIF_PICT, FALSE);
    // These decoders never return on some files of a few dozen bytes: MNG
    // and JNG at a last chunk of no bytes, and allocate a chunk's claimed
    // length before checking it; IFF loops at the file's end on the chunk it
    // read last; Sun raster counts rows in 16 bits and never reaches a
    // height past 65,535. They are compared as binary files.
    FreeImage_SetPluginEnabled(FIF_MNG, FALSE);
    FreeImage_SetPluginEnabled(FIF_JNG, FALSE);
    FreeImage_SetPluginEnabled(FIF_IFF, FALSE);
    FreeImage_SetPluginEnabled(FIF_RAS, FALSE);
    std::atexit(shutDownLibrary);
    return true;
}

}  // namespace

void initImageLibrary() {
    static const bool started = startLibrary();
    (void)started;
}

std::optional<ImageHeader> imageFileHeader(const std::filesystem::path& path) {
    try {
        ImageSource source(path, ImageSource::Sharing::OthersMayWrite);
        return source.header();
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

ImageFileVerdict inspectImageFile(const std::filesystem::path& path) {
    try {
        ImageSource source(path, ImageSource::Sharing::OthersMayWrite);
        return {source.header(), source.unreadable()};
    } catch (const std::system_error&) {
        return {};
    }
}

std::optional<ImageDimensions> imageFileDimensions(const std::filesystem::path& path) {
    const std::optional<ImageHeader> header = imageFileHeader(path);
    if (!header)
        return std::nullopt;
    return header->dimensions;
}

bool isImageFile(const std::filesystem::path& path) {
    return imageFileDimensions(path).has_value();
}

std::string lastImageMessage() {
    return lastMessage;
}

void clearImageMessage() {
    lastMessage[0] = '\0';
}
