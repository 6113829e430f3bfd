#pragma once
// FreeImage for the whole process: started once on first use with its
// built-in codecs only, and the test that tells an image file from others.
#include <filesystem>
#include <string>

// Thread-safe; the first call starts the library and arranges its shutdown
// at process exit.
void initImageLibrary();

// True when a codec recognises the content and, where the codec can read a
// header alone, that header loads: a text file that merely starts like an
// image is not one. The file name plays no part.
bool isImageFile(const std::filesystem::path& path);

// The library's last message on this thread; empty when it gave none since
// clearImageMessage.
std::string lastImageMessage();
void clearImageMessage();
