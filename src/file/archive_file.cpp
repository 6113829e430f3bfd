/*
 * Hands the work to the LibarchiveReader in the base class: open passes it the path, and extract
 * adds the status object and output_, the file that receives the member.
 */
#include "file/archive_file.h"

ArchiveFile::ArchiveFile(std::shared_ptr<IBaseFileReader> archiveReader) : archive_(std::move(archiveReader)) {}

bool ArchiveFile::open(const std::filesystem::path& path) {
    return archive_.open(path);
}

ArchiveExtractor::ArchiveExtractor(std::shared_ptr<IBaseFileReader> archiveReader,
                                   std::shared_ptr<IBaseFileReader> outputReader, StatusIO& status)
    : ArchiveFile(std::move(archiveReader)), status_(status), output_(std::move(outputReader)) {}

bool ArchiveExtractor::extract(const std::filesystem::path& archivePath, const std::filesystem::path& memberPath) {
    return archive().extractInto(archivePath, status_, memberPath, output_);
}
