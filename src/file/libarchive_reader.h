#pragma once
// IArchiveReader over libarchive. Every operation opens the archive afresh
// through a new clone of the file reader given at construction (or by wide
// path when there is none) and keeps nothing open between operations.
// Member hashes are taken while the archive is listed.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file/archive_handle.h"
#include "file/archive_reader.h"
#include "file/base_file_reader.h"

struct archive_entry;
class ArchiveHardLinks;

class LibarchiveReader final : public IArchiveReader {
public:
    // Lines logged per listing about renamed members and header warnings.
    static constexpr int kLoggedNamesPerListing = 20;
    // Zeros handed on at a time for a hole of a sparse member.
    static constexpr size_t kHoleBlock = 65536;
    // Bytes of a member read between two checks whether the listing is to
    // stop: a few bytes of an archive may stand for gigabytes of hole or of
    // unpacked data.
    static constexpr uint64_t kBytesBetweenStopChecks = uint64_t{64} << 20;

    explicit LibarchiveReader(std::shared_ptr<IBaseFileReader> fileReader);

    bool open(const std::filesystem::path& archivePath) override;
    bool listInto(std::vector<FFPtr>& entries, const std::wstring& subPath, const std::wstring& excludeMasks,
                  int32_t levelLimit, StatusIO& status) override;
    bool extractTo(const std::filesystem::path& archivePath, StatusIO& status, const std::filesystem::path& memberPath,
                   const std::filesystem::path& destination) override;
    bool extractInto(const std::filesystem::path& archivePath, StatusIO& status,
                     const std::filesystem::path& memberPath, BaseFile& destination) override;
    std::string_view lastError() const override { return error_; }
    std::string_view formatName() const override { return format_; }

private:
    enum class HeaderStep { Entry, End, Failed };
    struct ListPass {
        size_t appended = 0;
        bool aborted = false;
        bool legacyNames = false;  // a name that is not UTF-8: read again the legacy way
        bool metBound = false;     // the reading met a bound: no other reading replaces it
    };
    enum class ExtractPass { Found, NotFound, Failed, LegacyNames };
    // The member an extraction pass found.
    struct FoundMember {
        uint64_t ordinal = 0;  // counts the archive's members from 0
        bool isFolder = false;
        // A hard link without bytes of its own: the member it names is to be written instead.
        bool followsLink = false;
        std::wstring linkTarget;
        std::optional<uint64_t> writeTime;  // FILETIME, UTC
    };
    struct MemberData {
        uint64_t bytes = 0;
        uint64_t hash = 0;
    };
    // Takes one block of a member's bytes; false when they cannot be kept.
    using MemberSink = std::function<bool(const unsigned char* bytes, size_t count)>;
    // True when the operation is to stop.
    using StopCheck = std::function<bool()>;
    struct ListRequest {
        std::wstring subPath;
        std::string excludeMasks;
        int32_t levelLimit = 0;
        StatusIO* status = nullptr;
    };

    bool openHandle(ArchiveHandle& handle, const std::filesystem::path& path, bool seekable,
                    ArchiveNameCharset charset);
    // False when the archive's first header cannot be read; `metBound` when
    // that was for a bound of the reading.
    bool probe(bool seekable, bool& metBound);
    // `warning`: libarchive's text when it read the header with a warning,
    // else empty.
    HeaderStep nextHeader(ArchiveHandle& handle, archive_entry*& entry, std::string& warning);
    // Reads past the current member's data (`entry`); `stop` as for
    // readMemberBytes.
    bool skipData(ArchiveHandle& handle, archive_entry* entry, const StopCheck& stop);
    ListPass listWithCharsets(std::vector<FFPtr>& entries, const ListRequest& request, bool seekable);
    ListPass listPass(std::vector<FFPtr>& entries, const ListRequest& request, bool seekable,
                      ArchiveNameCharset charset);
    // The current member's bytes handed to `sink` in order, and how many
    // there were. A sparse member's holes are bytes of it too, handed on as
    // zeros: libarchive gives the offset of each block of data, and with the
    // end of the member the offset of its end, past a hole at its end; a
    // member without a sparse map has none. The
    // bytes must be as many as the member's header gives, where it gives a
    // size: a member that ends early (its data cut short, or continued in a
    // volume that is not at hand) or runs on is damaged. None, with error_
    // naming the member (`listed`), when the bytes cannot be read, are not as
    // many as the header gives, or the sink refuses them; none too when
    // `stop` (checked now and then, when given) asks to stop.
    std::optional<uint64_t> readMemberBytes(ArchiveHandle& handle, archive_entry* entry, std::wstring_view listed,
                                            const MemberSink& sink, const StopCheck& stop);
    // The current member's bytes counted and hashed, as readMemberBytes reads them.
    std::optional<MemberData> hashMember(ArchiveHandle& handle, archive_entry* entry, std::wstring_view listed,
                                         void* hashState, const StopCheck& stop);
    // A pass over the whole archive for what the listing's hard links name.
    bool linkPass(ArchiveHardLinks& links, const ListRequest& request, bool seekable, ArchiveNameCharset charset,
                  bool& aborted);
    // Among the members listed at `wanted`: without `before`, the last one;
    // else the latest before that member, or the first after it. Each one
    // met is written into `destination` over the one before, so that it
    // holds the bytes of the member found, unless that is a folder or a hard
    // link to follow.
    ExtractPass extractPass(const std::filesystem::path& archivePath, const std::wstring& wanted,
                            std::optional<uint64_t> before, bool seekable, ArchiveNameCharset charset,
                            BaseFile& destination, FoundMember& found);
    ExtractPass extractWithCharsets(const std::filesystem::path& archivePath, const std::wstring& wanted,
                                    std::optional<uint64_t> before, bool seekable, BaseFile& destination,
                                    FoundMember& found);
    // One link of a chain: through a seeking reader, else a streaming one.
    ExtractPass extractStep(const std::filesystem::path& archivePath, const std::wstring& wanted,
                            std::optional<uint64_t> before, BaseFile& destination, FoundMember& found);
    // One member written out, following hard links; false with error_ set.
    bool extractMember(const std::filesystem::path& archivePath, std::wstring wanted, BaseFile& destination);
    void logOnce(const std::string& line);

    std::shared_ptr<IBaseFileReader> fileReader_;
    std::filesystem::path path_;
    std::string error_;
    std::string format_;
    int loggedLines_ = 0;
    // The last member whose header was read, which names where a damaged
    // header lies.
    std::wstring previousMember_;
};
