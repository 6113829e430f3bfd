#pragma once
// An executable, library, driver or font with a version resource: shown as
// what the resource says, followed by the content hash of the whole file.
#include <filesystem>

#include "item/described_file.h"

class ExeFile : public DescribedFile {
public:
    // False when the path names no file any more. A file whose content cannot
    // be hashed throws std::runtime_error naming it: without its hash two
    // such files could pass for identical.
    bool load(const std::filesystem::path& path, const CompareSettings& settings, StatusIO* status) override;
};
