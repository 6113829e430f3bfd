#include "item/image_library.h"

#include <windows.h>

#include <FreeImage.h>

#include <cstdlib>
#include <cstring>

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
    // Its signature is two words of C ("#define"), and its decoder never
    // returns on some short files.
    FreeImage_SetPluginEnabled(FIF_XBM, FALSE);
    std::atexit(shutDownLibrary);
    return true;
}

}  // namespace

void initImageLibrary() {
    static const bool started = startLibrary();
    (void)started;
}

bool isImageFile(const std::filesystem::path& path) {
    initImageLibrary();
    const FREE_IMAGE_FORMAT format = FreeImage_GetFileTypeU(path.c_str(), 0);
    if (format == FIF_UNKNOWN)
        return false;
    // Some signatures are a few common characters ("P1", "BM", "PF"): the
    // header must load too where the codec can load it alone.
    if (!FreeImage_FIFSupportsNoPixels(format))
        return true;
    FIBITMAP* header = FreeImage_LoadU(format, path.c_str(), FIF_LOAD_NOPIXELS);
    if (header == nullptr)
        return false;
    FreeImage_Unload(header);
    return true;
}

std::string lastImageMessage() {
    return lastMessage;
}

void clearImageMessage() {
    lastMessage[0] = '\0';
}
