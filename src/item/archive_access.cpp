/*
 * Builds archive access on plain disk files: a factory that makes a new reader with its own
 * FileFileReader on each call, and one writer object that extracts single members.
 */
#include "item/archive_access.h"

#include <memory>

#include "file/archive_file.h"
#include "file/file_file_reader.h"
#include "item/member_writer.h"

namespace {

class LibarchiveMemberWriter final : public IMemberWriter {
public:
    bool writeMember(const std::filesystem::path& archivePath, const std::filesystem::path& memberPath,
                     BaseFile& output, StatusIO& status, std::string& errorText) override {
        ArchiveExtractor extractor(std::make_shared<FileFileReader>(), output.reader(), status);
        const bool written = extractor.extract(archivePath, memberPath);
        // Taken on success as well as failure, so text left from an earlier call is replaced.
        errorText = extractor.archive().lastError();
        return written;
    }
};

}  // namespace

ArchiveReaderFactory libarchiveReaders() {
    return [] { return std::make_unique<LibarchiveReader>(std::make_shared<FileFileReader>()); };
}

IMemberWriter& libarchiveMemberWriter() {
    // Built on the first call; later calls return the same object.
    static LibarchiveMemberWriter writer;
    return writer;
}
