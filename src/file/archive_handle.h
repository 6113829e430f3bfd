#pragma once
// One open libarchive read object for one pass over an archive: fed through
// the program's own read, seek and close callbacks from a file reader, or
// opened by wide path when there is no reader. Closed when it goes.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "file/base_file_reader.h"

struct archive;

// How header names are decoded. Names are tried as UTF-8 first, which is
// what today's tools write; archives whose names are not UTF-8 are read again
// in the legacy way: CP437 for ZIP, the ANSI code page for tar and for the
// Rock Ridge and plain names of ISO 9660.
enum class ArchiveNameCharset {
    Utf8,
    Legacy,
};

class ArchiveHandle {
public:
    static constexpr size_t kReadBlock = 65536;

    ArchiveHandle() = default;
    ~ArchiveHandle();
    ArchiveHandle(const ArchiveHandle&) = delete;
    ArchiveHandle& operator=(const ArchiveHandle&) = delete;

    // False with the reason in `errorText`; the handle is then closed.
    bool openWithReader(std::shared_ptr<IBaseFileReader> reader, const std::filesystem::path& path,
                        std::string& errorText, bool seekable, ArchiveNameCharset charset);
    bool openByName(const std::filesystem::path& path, std::string& errorText, ArchiveNameCharset charset);
    void close();

    // libarchive's text of the last failure.
    std::string errorText() const;
    struct archive* get() const {
        return archive_;
    }

private:
    friend struct ArchiveCallbacks;
    bool createReadObject(std::string& errorText, ArchiveNameCharset charset);

    struct archive* archive_ = nullptr;
    std::shared_ptr<IBaseFileReader> reader_;
    std::vector<unsigned char> buffer_;
    int64_t position_ = 0;
};
