// Says whether the program recognises the file named on its command line as
// an image: "image" or "other".
#include <windows.h>

#include <cstdio>

#include "item/image_library.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 2)
        return 2;
    std::puts(isImageFile(argv[1]) ? "image" : "other");
    return 0;
}
