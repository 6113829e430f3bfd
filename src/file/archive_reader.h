#pragma once
// Reads an archive as a folder: lists its members as folder entries and
// writes single members out. Every call opens the archive afresh.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "file/folder_entry.h"

class BaseFile;
class StatusIO;

class IArchiveReader {
public:
    virtual ~IArchiveReader() = default;
    // Checks that the file reads as an archive and remembers its path.
    virtual bool open(const std::filesystem::path& archivePath) = 0;
    // Appends the members below `subPath` (ending in '\', or empty for the
    // whole archive) down to `levelLimit` folder levels, leaving out names
    // that match the ';'-separated exclude masks. Entries appended before a
    // failure stay. False on failure; lastError() says why.
    virtual bool listInto(std::vector<FFPtr>& entries, const std::wstring& subPath, const std::wstring& excludeMasks,
                          int32_t levelLimit, StatusIO& status) = 0;
    virtual bool extractTo(const std::filesystem::path& archivePath, StatusIO& status,
                           const std::filesystem::path& memberPath, const std::filesystem::path& destination) = 0;
    virtual bool extractInto(const std::filesystem::path& archivePath, StatusIO& status,
                             const std::filesystem::path& memberPath, BaseFile& destination) = 0;
    // The text of the last failure; empty after a success.
    virtual std::string_view lastError() const = 0;
    // The archive's format as users name it ("zip", "tar.gz", "7z"...), once
    // opened; empty when it has no such name.
    virtual std::string_view formatName() const = 0;
};

// Makes a reader for one operation; an empty factory means archives cannot be
// read in this build.
using ArchiveReaderFactory = std::function<std::unique_ptr<IArchiveReader>()>;
