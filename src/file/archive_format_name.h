#pragma once
// The short name of an archive's format as libarchive read it, the way users
// name such files: "zip", "7z", "tar", "tar.gz", "tar.zst", "iso"...
#include <span>
#include <string>

struct archive;

// `formatCode` is libarchive's format (ARCHIVE_FORMAT_*), `filterCodes` its
// filters from the format outwards (ARCHIVE_FILTER_*; "none" is left out).
// Empty for a format without a short name.
std::string archiveFormatName(int formatCode, std::span<const int> filterCodes);

// The same for an archive that has read at least one header.
std::string archiveFormatName(struct archive* reading);
