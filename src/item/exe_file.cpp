/*
 * Builds the rows from two separate reads of the file, the version resource first and the content
 * hash last. Rows are set only once the hash has succeeded, so a failed read throws before setRows
 * is reached.
 */
#include "item/exe_file.h"

#include <fmt/format.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "file/base_file.h"
#include "file/version_info.h"
#include "util/str.h"

bool ExeFile::load(const std::filesystem::path& path, const CompareSettings&, StatusIO*) {
    if (!beginLoad(path))
        return false;
    const VersionInfo version = readVersionInfo(path);
    std::vector<std::string> lines;
    if (version.valid)
        lines = describeVersionInfo(version);
    // Also without a readable version resource: the hash still tells two
    // files apart.
    BaseFile file;
    if (!file.computeContentHash(path) || !file.contentHashValid())
        throw std::runtime_error(
            fmt::format("cannot read '{}': {}", str::path_to_utf8(path), std::string(file.errorText())));
    // Padded with zeros to sixteen digits: a hash of 0xAB reads 00000000000000AB.
    lines.push_back(fmt::format("Content Hash: {:016X}", file.contentHash()));
    setRows(lines);
    return true;
}
