#pragma once
// Writes one member of an archive into a file. The real one extracts through
// libarchive (item/archive_access.h); an Item without a writer cannot extract.
#include <filesystem>
#include <string>

class BaseFile;
class StatusIO;

class IMemberWriter {
public:
    virtual ~IMemberWriter() = default;
    // Writes the member (its path inside the archive) into `output`, which is
    // open for writing. False when it could not; `errorText` then says why.
    virtual bool writeMember(const std::filesystem::path& archivePath, const std::filesystem::path& memberPath,
                             BaseFile& output, StatusIO& status, std::string& errorText) = 0;
};
