#include "file/archive_header_warning.h"

#include <array>

namespace {

// The beginnings of libarchive's texts for content it passed over.
constexpr std::array<std::string_view, 7> kSkippedContent = {
    // ISO 9660: a folder or file whose extent lies past the image, or before
    // what a stream has already read; a folder's members go with it.
    "Directory is beyond end-of-media",
    "File is beyond end-of-media",
    "Ignoring out-of-order directory",
    "Ignoring out-of-order file",
    // cpio: bytes passed over to find the next header.
    "Skipped ",
    // tar: a sparse member whose map is in a form not understood.
    "Unrecognized GNU sparse file format",
    // cab: members that go on in another cabinet.
    "Multivolume cabinet file is unsupported",
};

}  // namespace

bool headerWarningSkipsContent(std::string_view warning) {
    for (const std::string_view start : kSkippedContent)
        if (warning.starts_with(start))
            return true;
    return false;
}
