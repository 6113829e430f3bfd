#pragma once
// One open libarchive read object for one pass over an archive: fed through
// the program's own read, seek and close callbacks from a file reader, or
// opened by wide path when there is no reader. Closed when it goes.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file/archive_reading_bound.h"
#include "file/base_file_reader.h"

struct archive;

// How header names are decoded. Names are tried as UTF-8 first, which is
// what today's tools write, in every format whose names are bytes (tar, cpio,
// ZIP, RAR 4, LHA, CAB and the Rock Ridge and plain names of ISO 9660);
// archives whose names are not UTF-8 are read again in the legacy way: CP437
// for ZIP, the ANSI code page for the others.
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

    // libarchive's text of the last failure or warning, which a call
    // answered with `status`; when the reading met its memory bound, which
    // libarchive may report as anything or not at all, its text (where it
    // gave one) and then the bound's. Where libarchive gives no text, what
    // was being done (`doing`, such as "reading the first member's header")
    // and the status.
    std::string errorText(std::string_view doing, int status) const;
    // False when errorText would have only `doing` and the status to say.
    bool gaveReason() const;
    // Every text libarchive set since the current header was begun, in
    // order: each warning that header raised, where errorText gives only
    // the last.
    std::vector<std::string> errorTexts() const;
    static constexpr std::string_view kOpening = "opening the archive";
    struct archive* get() const {
        return archive_;
    }
    // What this reading may take; every call into libarchive goes through
    // its `within`. Made anew with each opening.
    ArchiveReadingBound& bound() { return *bound_; }
    // The last reading met a bound of its memory or of its unpacked bytes;
    // still known once the handle is closed, until it is opened again.
    bool metBound() const;

private:
    friend struct ArchiveCallbacks;
    bool libarchiveGaveReason() const;
    bool createReadObject(std::string& errorText, ArchiveNameCharset charset, uint64_t archiveSize);

    struct archive* archive_ = nullptr;
    std::shared_ptr<IBaseFileReader> reader_;
    std::vector<unsigned char> buffer_;
    int64_t position_ = 0;
    // Made before the read object, which it outlives.
    std::optional<ArchiveReadingBound> bound_;
    bool metBound_ = false;
};
