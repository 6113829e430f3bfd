/*
 * Builds a short format name by looking libarchive's numeric codes up in two tables, one for
 * formats and one for filters. The overload that takes an open archive collects its filter codes
 * and passes them on with the format code to the one that joins the names.
 */
#include "file/archive_format_name.h"

#include <archive.h>

#include <string_view>
#include <vector>

namespace {

struct CodeName {
    int code;
    std::string_view name;
};

constexpr CodeName kFormats[] = {
    {ARCHIVE_FORMAT_CPIO, "cpio"},   {ARCHIVE_FORMAT_SHAR, "shar"},  {ARCHIVE_FORMAT_TAR, "tar"},
    {ARCHIVE_FORMAT_ISO9660, "iso"}, {ARCHIVE_FORMAT_ZIP, "zip"},    {ARCHIVE_FORMAT_AR, "ar"},
    {ARCHIVE_FORMAT_MTREE, "mtree"}, {ARCHIVE_FORMAT_XAR, "xar"},    {ARCHIVE_FORMAT_LHA, "lha"},
    {ARCHIVE_FORMAT_CAB, "cab"},     {ARCHIVE_FORMAT_RAR, "rar"},    {ARCHIVE_FORMAT_7ZIP, "7z"},
    {ARCHIVE_FORMAT_WARC, "warc"},   {ARCHIVE_FORMAT_RAR_V5, "rar"},
};

// As the suffixes of such files read.
constexpr CodeName kFilters[] = {
    {ARCHIVE_FILTER_GZIP, "gz"},   {ARCHIVE_FILTER_BZIP2, "bz2"}, {ARCHIVE_FILTER_COMPRESS, "Z"},
    {ARCHIVE_FILTER_LZMA, "lzma"}, {ARCHIVE_FILTER_XZ, "xz"},     {ARCHIVE_FILTER_UU, "uu"},
    {ARCHIVE_FILTER_LZIP, "lz"},   {ARCHIVE_FILTER_LRZIP, "lrz"}, {ARCHIVE_FILTER_LZOP, "lzo"},
    {ARCHIVE_FILTER_GRZIP, "grz"}, {ARCHIVE_FILTER_LZ4, "lz4"},   {ARCHIVE_FILTER_ZSTD, "zst"},
};

// Searches the table in order and gives an empty view for a code it does not list, which the
// callers take as having no name.
template <size_t N>
std::string_view nameOf(const CodeName (&table)[N], int code) {
    for (const CodeName& entry : table)
        if (entry.code == code)
            return entry.name;
    return {};
}

}  // namespace

std::string archiveFormatName(int formatCode, std::span<const int> filterCodes) {
    // The mask drops the variant bits, so ustar, pax and GNU tar all match the one
    // ARCHIVE_FORMAT_TAR entry.
    std::string name(nameOf(kFormats, formatCode & ARCHIVE_FORMAT_BASE_MASK));
    // Without a format name the filters are not appended, so a result never starts with a dot.
    if (name.empty())
        return name;
    for (const int filter : filterCodes) {
        const std::string_view suffix = nameOf(kFilters, filter);
        if (!suffix.empty()) {
            name += '.';
            name += suffix;
        }
    }
    return name;
}

std::string archiveFormatName(struct archive* reading) {
    std::vector<int> filters;
    // libarchive numbers filters from the one nearest the format and ends with the raw input,
    // whose code is ARCHIVE_FILTER_NONE: a gzipped tar yields gzip, then none, and so "tar.gz".
    const int count = archive_filter_count(reading);
    for (int i = 0; i < count; ++i)
        filters.push_back(archive_filter_code(reading, i));
    return archiveFormatName(archive_format(reading), filters);
}
