#pragma once
// An archive as a file of the model: the file it is, with the reader that
// lists it, and, for one extraction, the file a member is written into.
#include <filesystem>
#include <memory>

#include "file/base_file.h"
#include "file/libarchive_reader.h"

class StatusIO;

class ArchiveFile : public BaseFile {
public:
    // The archive is read through clones of `archiveReader`.
    explicit ArchiveFile(std::shared_ptr<IBaseFileReader> archiveReader);

    // Checks that the path reads as an archive; nothing stays open.
    bool open(const std::filesystem::path& path) override;
    LibarchiveReader& archive() { return archive_; }

private:
    LibarchiveReader archive_;
};

class ArchiveExtractor : public ArchiveFile {
public:
    // The member goes to wherever `outputReader` is open for writing.
    ArchiveExtractor(std::shared_ptr<IBaseFileReader> archiveReader, std::shared_ptr<IBaseFileReader> outputReader,
                     StatusIO& status);

    // False with the reason in archive().lastError().
    bool extract(const std::filesystem::path& archivePath, const std::filesystem::path& memberPath);
    BaseFile& output() { return output_; }

private:
    StatusIO& status_;
    BaseFile output_;
};
