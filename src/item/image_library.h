#pragma once
// FreeImage for the whole process: started once on first use with its
// built-in codecs only (XBM, PICT, MNG, JNG, IFF and Sun raster off), and
// the test that tells an image file from others.
#include <filesystem>
#include <optional>
#include <string>

#include "item/image_decode_cost.h"
#include "item/image_dimensions.h"
#include "item/unreadable_image.h"

// Thread-safe; the first call starts the library and arranges its shutdown
// at process exit.
void initImageLibrary();

// The pixel size of an image file's picture, read from its header before
// anything is decoded (see ImageSource); none when no codec recognises the
// content or the header does not load, as for a text file that merely starts
// like an image, or the file cannot be opened. The file name plays no part.
std::optional<ImageDimensions> imageFileDimensions(const std::filesystem::path& path);
// The same with what decoding and drawing the picture take.
std::optional<ImageHeader> imageFileHeader(const std::filesystem::path& path);
bool isImageFile(const std::filesystem::path& path);

// What a file holds, told through one opening: the header of a picture, or
// a picture of a kind FreeImage has no reading for (see unreadable_image.h),
// or neither.
struct ImageFileVerdict {
    std::optional<ImageHeader> header;
    std::optional<UnreadablePicture> unreadable;
};
ImageFileVerdict inspectImageFile(const std::filesystem::path& path);

// The library's last message on this thread; empty when it gave none since
// clearImageMessage.
std::string lastImageMessage();
void clearImageMessage();
