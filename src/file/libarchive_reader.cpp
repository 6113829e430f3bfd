#include "file/libarchive_reader.h"

#include <archive.h>
#include <archive_entry.h>
#include <xxhash.h>

#include <algorithm>
#include <array>
#include <limits>

#include "file/archive_entry_time.h"
#include "file/archive_format_name.h"
#include "file/archive_hard_links.h"
#include "file/archive_header_warning.h"
#include "file/archive_member_name.h"
#include "file/archive_tree.h"
#include "file/base_file.h"
#include "file/symbolic_link.h"
#include "util/logging.h"
#include "util/status_io.h"
#include "util/str.h"
#include "util/win_error.h"
#include "util/xxh3.h"
#include "util/xxh3_state_holder.h"

namespace {

constexpr wchar_t kSeparator = L'\\';
constexpr const char* kNotFoundText = "file not found in archive";
constexpr const char* kWriteErrorText = "write error";
constexpr const char* kCancelledText = "listing cancelled";
constexpr uint64_t kLargestSize32 = std::numeric_limits<int32_t>::max();

// A name as libarchive gives it: the wide form, else the UTF-8 form, which
// is all it keeps of a name read as UTF-8 that the code page cannot hold
// (RAR keeps its names so). Empty when there is neither.
std::wstring wideOrUtf8(const wchar_t* wide, const char* utf8) {
    if (wide != nullptr && *wide != L'\0')
        return wide;
    return utf8 != nullptr ? str::to_utf16(utf8) : std::wstring();
}

std::wstring storedName(archive_entry* entry) {
    return wideOrUtf8(archive_entry_pathname_w(entry), archive_entry_pathname_utf8(entry));
}

bool isFolderEntry(archive_entry* entry) {
    return archive_entry_filetype(entry) == AE_IFDIR;
}

enum class MemberKind { Folder, File, SymbolicLink, HardLink };

MemberKind memberKind(archive_entry* entry) {
    if (isFolderEntry(entry))
        return MemberKind::Folder;
    if (archive_entry_filetype(entry) == AE_IFLNK)
        return MemberKind::SymbolicLink;
    if (!wideOrUtf8(archive_entry_hardlink_w(entry), archive_entry_hardlink_utf8(entry)).empty())
        return MemberKind::HardLink;
    return MemberKind::File;
}

// The listed path of the member a hard link names.
std::wstring hardLinkTarget(archive_entry* entry) {
    return listedMemberPath(wideOrUtf8(archive_entry_hardlink_w(entry), archive_entry_hardlink_utf8(entry)), false);
}

// What a symbolic link member holds: its target text.
std::string symbolicLinkBytes(archive_entry* entry) {
    return symbolicLinkContent(wideOrUtf8(archive_entry_symlink_w(entry), archive_entry_symlink_utf8(entry)));
}

std::wstring withBackslashes(std::wstring text) {
    std::replace(text.begin(), text.end(), L'/', kSeparator);
    return text;
}

// The size the member's header gives, when it gives one.
std::optional<uint64_t> headerSize(archive_entry* entry) {
    if (!archive_entry_size_is_set(entry))
        return std::nullopt;
    return static_cast<uint64_t>(std::max<la_int64_t>(archive_entry_size(entry), 0));
}

void setEntrySize(FF& file, uint64_t size) {
    file.size = size;
    file.size32 = size >= 1 && size <= kLargestSize32 ? static_cast<int32_t>(size) : 0;
}

// A member's damage, as the analysis names it: the member, then `problem`.
std::string memberProblem(std::wstring_view listed, std::string_view problem) {
    return fmt::format("member \"{}\"{}", str::to_utf8(listed), problem);
}

// The tables an ar archive holds for the linker and for long names: the
// format's own index, named "/", "/SYM64/" or "//" (which libarchive hands
// on as members), no file that extracting leaves.
bool isFormatIndex(ArchiveHandle& handle, const std::wstring& stored) {
    if ((archive_format(handle.get()) & ARCHIVE_FORMAT_BASE_MASK) != ARCHIVE_FORMAT_AR)
        return false;
    return stored == L"/" || stored == L"//" || stored == L"/SYM64/";
}

// Whether the archive is one whose reader hands on its own top as its first
// member: an ISO 9660 image's.
bool handsOnItsTop(ArchiveHandle& handle) {
    return (archive_format(handle.get()) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ISO9660;
}

// The member's write time as a FILETIME value, when it has one.
std::optional<uint64_t> memberFileTime(archive_entry* entry) {
    if (!archive_entry_mtime_is_set(entry))
        return std::nullopt;
    return archiveFileTime(archive_entry_mtime(entry), archive_entry_mtime_nsec(entry));
}

// Whether a hard link member may carry bytes of its own (cpio's newc and crc
// formats send the data of a set of links with its last name): only where
// its header gives it a size. One whose header gives none (an ISO 9660
// image's second name of a file) has only its target's bytes.
bool mayCarryBytes(archive_entry* entry) {
    return headerSize(entry).value_or(0) > 0;
}

// A ZIP member whose header gives its size, not encrypted, is passed by its
// sizes: libarchive steps over its packed bytes without unpacking them (so
// there is nothing unpacked to count), where reading it would inflate it.
bool passedBySizes(ArchiveHandle& handle, archive_entry* entry) {
    return entry != nullptr && (archive_format(handle.get()) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ZIP &&
           archive_entry_size_is_set(entry) && !archive_entry_is_encrypted(entry);
}

}  // namespace

LibarchiveReader::LibarchiveReader(std::shared_ptr<IBaseFileReader> fileReader) : fileReader_(std::move(fileReader)) {}

void LibarchiveReader::logOnce(const std::string& line) {
    if (loggedLines_ >= kLoggedNamesPerListing)
        return;
    ++loggedLines_;
    logging::warn("archive {}: {}", str::path_to_utf8(path_), line);
}

bool LibarchiveReader::openHandle(ArchiveHandle& handle, const std::filesystem::path& path, bool seekable,
                                  ArchiveNameCharset charset) {
    if (!fileReader_)
        return handle.openByName(path, error_, charset);
    std::shared_ptr<IBaseFileReader> reader = fileReader_->clone();
    if (!reader) {
        error_ = "archive reader clone failed";
        return false;
    }
    return handle.openWithReader(std::move(reader), path, error_, seekable, charset);
}

LibarchiveReader::HeaderStep LibarchiveReader::nextHeader(ArchiveHandle& handle, archive_entry*& entry,
                                                          std::string& warning) {
    warning.clear();
    if (handle.get() != nullptr && archive_file_count(handle.get()) == 0)
        previousMember_.clear();
    const int result = handle.bound().within([&] { return archive_read_next_header(handle.get(), &entry); });
    // For a failure libarchive gives no reason for; made only then, not for
    // every member.
    const auto doing = [this] {
        return previousMember_.empty()
                   ? std::string("reading the first member's header")
                   : fmt::format("reading the header after member \"{}\"", str::to_utf8(previousMember_));
    };
    if (handle.bound().metMemoryBound()) {
        error_ = handle.errorText(doing(), result);
        return HeaderStep::Failed;
    }
    switch (result) {
    case ARCHIVE_OK:
    case ARCHIVE_WARN:
        if (result == ARCHIVE_WARN) {
            // A warning without a text is named all the same, and so never
            // taken for one known to leave the listing whole; of several,
            // the one that decides.
            std::vector<std::string> warnings = handle.errorTexts();
            if (warnings.empty())
                warnings.push_back(handle.errorText(doing(), result));
            warning = decisiveHeaderWarning(warnings);
            for (const std::string& raised : warnings)
                logOnce(raised);
        }
        previousMember_ = storedName(entry);
        return HeaderStep::Entry;
    case ARCHIVE_EOF: return HeaderStep::End;
    case ARCHIVE_RETRY: {
        // A header libarchive could not take (a tar header whose checksum
        // fails): it would go on at the next one that reads, and what lay
        // between, a member with part of its data, would be gone without a
        // word. A damaged archive must never pass for a shorter whole one.
        const la_int64_t at = archive_read_header_position(handle.get());
        const std::string where =
            previousMember_.empty() ? fmt::format("at byte {}, before any member", at)
                                    : fmt::format("at byte {}, after member \"{}\"", at, str::to_utf8(previousMember_));
        error_ = handle.gaveReason() ? fmt::format("{} {}", handle.errorText(doing(), result), where)
                                     : handle.errorText(fmt::format("reading the header {}", where), result);
        return HeaderStep::Failed;
    }
    default: error_ = handle.errorText(doing(), result); return HeaderStep::Failed;
    }
}

bool LibarchiveReader::skipData(ArchiveHandle& handle, archive_entry* entry, const StopCheck& stop) {
    if (passedBySizes(handle, entry)) {
        const int skipped = handle.bound().within([&] { return archive_read_data_skip(handle.get()); });
        if (skipped >= ARCHIVE_WARN && !handle.bound().metMemoryBound())
            return true;
        error_ = handle.errorText(
            fmt::format("passing the data of member \"{}\"", str::to_utf8(previousMember_)), skipped);
        return false;
    }
    // Read block by block, not skipped in one call: passing a member of a
    // compressed archive unpacks it, and only here is what it unpacks to
    // counted and a stop asked for.
    uint64_t sinceStopCheck = 0;
    for (;;) {
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int result =
            handle.bound().within([&] { return archive_read_data_block(handle.get(), &block, &size, &offset); });
        const auto doing = [this] {
            return fmt::format("reading past the data of member \"{}\"", str::to_utf8(previousMember_));
        };
        if (handle.bound().metMemoryBound()) {
            error_ = handle.errorText(doing(), result);
            return false;
        }
        if (result == ARCHIVE_EOF)
            return true;
        if (result != ARCHIVE_OK) {
            // Data that cannot be read (encrypted, a method libarchive lacks)
            // can still be passed, as libarchive passes it.
            if (result == ARCHIVE_FATAL) {
                error_ = handle.errorText(doing(), result);
                return false;
            }
            const int skipped = handle.bound().within([&] { return archive_read_data_skip(handle.get()); });
            if (skipped >= ARCHIVE_WARN && !handle.bound().metMemoryBound())
                return true;
            error_ = handle.errorText(doing(), skipped);
            return false;
        }
        if (!handle.bound().unpack(size)) {
            error_ = handle.bound().unpackRefusal();
            return false;
        }
        sinceStopCheck += size;
        if (stop && sinceStopCheck >= kBytesBetweenStopChecks) {
            sinceStopCheck = 0;
            if (stop()) {
                error_ = kCancelledText;
                return false;
            }
        }
    }
}

bool LibarchiveReader::probe(bool seekable, bool& metBound) {
    ArchiveHandle handle;
    if (!openHandle(handle, path_, seekable, ArchiveNameCharset::Utf8)) {
        metBound = handle.metBound();
        return false;
    }
    archive_entry* entry = nullptr;
    std::string warning;
    // A first name that is not UTF-8 still makes an archive.
    if (nextHeader(handle, entry, warning) == HeaderStep::Failed) {
        metBound = handle.metBound();
        return false;
    }
    format_ = archiveFormatName(handle.get());
    return true;
}

bool LibarchiveReader::open(const std::filesystem::path& archivePath) {
    error_.clear();
    path_ = archivePath;
    bool metBound = false;
    if (probe(true, metBound))
        return true;
    // A bound reached is the reading's end, with its reason: no other
    // reading stands in for it.
    if (metBound)
        return false;
    const std::string firstError = error_;
    error_.clear();
    if (probe(false, metBound)) {
        error_.clear();
        return true;
    }
    // The reading that could seek saw all a streaming one does, and says why
    // it failed the clearer way (a streaming one may fail only for want of
    // seeking).
    if (!firstError.empty())
        error_ = firstError;
    return false;
}

std::optional<uint64_t> LibarchiveReader::readMemberBytes(ArchiveHandle& handle, archive_entry* entry,
                                                          std::wstring_view listed, const MemberSink& sink,
                                                          const StopCheck& stop) {
    static const std::array<unsigned char, kHoleBlock> zeros{};
    const std::optional<uint64_t> declared = headerSize(entry);
    // Only a member libarchive gives a sparse map for has holes. Another may
    // come with an offset past its data at its end (a RAR member whose data
    // is missing, a tar hard link or device whose header repeats a size, a
    // WARC record's separator), which is no part of it.
    const bool sparse = archive_entry_sparse_count(entry) > 0;
    uint64_t length = 0;  // the bytes handed on, holes included
    uint64_t sinceStopCheck = 0;
    const auto handOn = [&](const unsigned char* bytes, size_t count) {
        // Read no further than the header allows.
        if (declared && count > *declared - length) {
            error_ = memberProblem(listed, fmt::format(" holds more than the {} bytes its header gives", *declared));
            return false;
        }
        if (!handle.bound().unpack(count)) {
            error_ = memberProblem(listed, ": " + handle.bound().unpackRefusal());
            return false;
        }
        if (!sink(bytes, count)) {
            error_ = kWriteErrorText;
            return false;
        }
        length += count;
        sinceStopCheck += count;
        if (stop && sinceStopCheck >= kBytesBetweenStopChecks) {
            sinceStopCheck = 0;
            if (stop()) {
                error_ = kCancelledText;
                return false;
            }
        }
        return true;
    };
    for (;;) {
        const void* block = nullptr;
        size_t size = 0;
        // A format that gives no offset goes on where its last block ended.
        la_int64_t offset = static_cast<la_int64_t>(length);
        const int result =
            handle.bound().within([&] { return archive_read_data_block(handle.get(), &block, &size, &offset); });
        if (handle.bound().metMemoryBound() || (result != ARCHIVE_OK && result != ARCHIVE_EOF)) {
            error_ = memberProblem(listed, ": " + handle.errorText("reading its data", result));
            return std::nullopt;
        }
        const bool end = result == ARCHIVE_EOF;
        if (offset < 0 || static_cast<uint64_t>(offset) < length) {
            // The end may come without its offset.
            if (!end) {
                error_ = memberProblem(listed, ": its blocks of data are out of order");
                return std::nullopt;
            }
            offset = static_cast<la_int64_t>(length);
        }
        if (!sparse && static_cast<uint64_t>(offset) > length) {
            if (end)
                break;
            error_ = memberProblem(listed, fmt::format(": its data skips from byte {} to byte {}", length, offset));
            return std::nullopt;
        }
        // What lies before the block, or before the end, is a hole.
        for (uint64_t hole = static_cast<uint64_t>(offset) - length; hole > 0;) {
            const size_t count = static_cast<size_t>(std::min<uint64_t>(hole, zeros.size()));
            if (!handOn(zeros.data(), count))
                return std::nullopt;
            hole -= count;
        }
        if (end)
            break;
        if (size > 0 && !handOn(static_cast<const unsigned char*>(block), size))
            return std::nullopt;
    }
    if (declared && length < *declared) {
        error_ =
            memberProblem(listed, fmt::format(" ends after {} of the {} bytes its header gives", length, *declared));
        return std::nullopt;
    }
    return length;
}

std::optional<LibarchiveReader::MemberData> LibarchiveReader::hashMember(ArchiveHandle& handle, archive_entry* entry,
                                                                         std::wstring_view listed, void* hashState,
                                                                         const StopCheck& stop) {
    auto* state = static_cast<XXH3_state_t*>(hashState);
    XXH3_64bits_reset(state);
    const std::optional<uint64_t> bytes = readMemberBytes(
        handle, entry, listed,
        [state](const unsigned char* block, size_t count) {
            XXH3_64bits_update(state, block, count);
            return true;
        },
        stop);
    if (!bytes)
        return std::nullopt;
    return MemberData{*bytes, XXH3_64bits_digest(state)};
}

LibarchiveReader::ListPass LibarchiveReader::listPass(std::vector<FFPtr>& entries, const ListRequest& request,
                                                      bool seekable, ArchiveNameCharset charset) {
    ListPass pass;
    ArchiveHandle handle;
    if (!openHandle(handle, path_, seekable, charset)) {
        pass.metBound = handle.metBound();
        return pass;
    }

    const size_t before = entries.size();
    ArchiveTree tree(entries, request.excludeMasks, request.levelLimit);
    ArchiveHardLinks links(entries, tree, request.subPath);
    const Xxh3StateHolder state = Xxh3StateHolder::create();
    bool stopped = false;
    const StopCheck stop = [&request, &stopped] { return stopped = request.status->poll(); };
    archive_entry* entry = nullptr;
    std::string warning;
    for (uint64_t ordinal = 0;; ++ordinal) {
        const HeaderStep step = nextHeader(handle, entry, warning);
        if (step != HeaderStep::Entry)
            break;
        const MemberKind kind = memberKind(entry);
        const bool isFolder = kind == MemberKind::Folder;
        // The name nextHeader kept, not converted again.
        const std::wstring& stored = previousMember_;
        const HeaderWarning warned =
            warning.empty() ? HeaderWarning::LeavesListingWhole : classifyHeaderWarning(warning);
        // A listing that lacks what libarchive passed over is no whole one.
        if (warned == HeaderWarning::MayLoseContent) {
            error_ = stored.empty() ? warning : memberProblem(stored, ": " + warning);
            break;
        }
        if (warned == HeaderWarning::NameNotConverted && charset == ArchiveNameCharset::Utf8) {
            pass.legacyNames = true;
            break;
        }
        if (isFormatIndex(handle, stored)) {
            if (!skipData(handle, entry, stop))
                break;
            continue;
        }
        const std::wstring listed = listedMemberPath(stored, isFolder);
        // Every member the listing cannot take fails it, a folder without a
        // name as well (extracting skips it as damaged), but for the top of
        // an ISO 9660 image, which it hands on first, nameless when its names
        // are Joliet's.
        if (stored.empty() && (!isFolder || !warning.empty() || ordinal != 0 || !handsOnItsTop(handle))) {
            error_ = warning.empty() ? fmt::format("member #{} has no name", ordinal + 1)
                                     : fmt::format("member #{} has no name that can be read: {}", ordinal + 1, warning);
            break;
        }
        if (listed.empty() && !isFolder) {
            error_ = memberProblem(stored, " names no path inside the archive");
            break;
        }
        // The leading ".\" that many tar tools write is no change worth a
        // line. Looked at only while lines may still be logged.
        if (loggedLines_ < kLoggedNamesPerListing && !stored.empty()) {
            std::wstring asStored = withBackslashes(stored);
            size_t currentFolderPrefix = 0;
            while (asStored.compare(currentFolderPrefix, 2, L".\\") == 0)
                currentFolderPrefix += 2;
            asStored.erase(0, currentFolderPrefix);
            if (isFolder && !asStored.empty() && asStored.back() != kSeparator)
                asStored.push_back(kSeparator);
            if (listed != asStored)
                logOnce(fmt::format("member '{}' listed as '{}'", str::to_utf8(stored), str::to_utf8(listed)));
        }

        const size_t folderEnd = isFolder ? listed.size() : listed.rfind(kSeparator) + 1;
        const bool inside =
            !listed.empty() && (request.subPath.empty() || (folderEnd >= request.subPath.size() &&
                                                            std::wstring_view(listed).starts_with(request.subPath)));
        const std::string linkBytes = kind == MemberKind::SymbolicLink ? symbolicLinkBytes(entry) : std::string();
        ArchiveTree::Placed placed;
        if (inside) {
            ArchiveMember member;
            member.path = std::wstring_view(listed).substr(request.subPath.size());
            member.isFolder = isFolder;
            member.size = kind == MemberKind::SymbolicLink
                              ? linkBytes.size()
                              : static_cast<uint64_t>(std::max<la_int64_t>(archive_entry_size(entry), 0));
            if (archive_entry_mtime_is_set(entry))
                if (const std::optional<PackedEntryTime> packed = packArchiveTime(archive_entry_mtime(entry))) {
                    member.timeValid = true;
                    member.time = packed->time;
                    member.date = packed->date;
                }
            placed = tree.insert(member);
            if (placed.placement == ArchiveTree::Placement::NameTaken)
                logOnce(fmt::format("member '{}' left out: a folder holding members or a file on its way has that name",
                                    str::to_utf8(listed)));
        }

        bool dataRead = false;
        const bool listedFile = placed.placement == ArchiveTree::Placement::File;
        const size_t position = listedFile ? placed.position : ArchiveHardLinks::kNotListed;
        if (kind != MemberKind::HardLink && !listed.empty())
            links.noteNewFile(listed);
        if (listedFile && kind == MemberKind::SymbolicLink) {
            describeSymbolicLink(*entries[position], linkBytes);
        } else if (listedFile || (kind == MemberKind::HardLink && mayCarryBytes(entry))) {
            std::optional<MemberData> data = MemberData{};
            if (kind != MemberKind::HardLink || mayCarryBytes(entry)) {
                dataRead = true;
                data = hashMember(handle, entry, listed, state.get(), stop);
            }
            // What follows damaged data is not read: the archive fails.
            if (!data) {
                pass.aborted = stopped;
                break;
            }
            const std::wstring target = kind == MemberKind::HardLink ? hardLinkTarget(entry) : std::wstring();
            // A hard link that stores no bytes has those of the member it names.
            if (kind == MemberKind::HardLink && data->bytes == 0) {
                if (listedFile)
                    links.noteListedLink(position, ordinal, listed, target);
                else
                    links.noteUnlistedLink(listed, target);
            } else {
                if (listedFile) {
                    FF& file = *entries[position];
                    // Without a size in its header a member is as long as what it holds.
                    if (!headerSize(entry))
                        setEntrySize(file, data->bytes);
                    file.contentHash.publish(data->hash);
                }
                if (kind == MemberKind::HardLink)
                    links.noteCarriedBytes(position, listed, target, LinkedBytes{data->bytes, data->hash, false});
            }
        } else if (kind == MemberKind::HardLink) {
            links.noteUnlistedLink(listed, hardLinkTarget(entry));
        }
        if (!dataRead && !skipData(handle, entry, stop))
            break;
        if (request.status->progress(1, 1)) {
            pass.aborted = true;
            break;
        }
    }
    handle.close();
    pass.metBound = handle.metBound();
    pass.appended = entries.size() - before;
    if (pass.aborted || pass.legacyNames || !error_.empty())
        return pass;
    // Some link names a member the listing left out, a later one or none.
    if (links.waiting() && (!linkPass(links, request, seekable, charset, pass.aborted) || pass.aborted))
        return pass;
    std::string problem;
    if (!links.finish(problem))
        error_ = problem;
    return pass;
}

bool LibarchiveReader::linkPass(ArchiveHardLinks& links, const ListRequest& request, bool seekable,
                                ArchiveNameCharset charset, bool& aborted) {
    ArchiveHandle handle;
    if (!openHandle(handle, path_, seekable, charset))
        return false;
    const Xxh3StateHolder state = Xxh3StateHolder::create();
    bool stopped = false;
    const StopCheck stop = [&request, &stopped] { return stopped = request.status->poll(); };
    archive_entry* entry = nullptr;
    std::string warning;
    for (uint64_t ordinal = 0;; ++ordinal) {
        switch (nextHeader(handle, entry, warning)) {
        case HeaderStep::End: return true;
        case HeaderStep::Failed: return false;
        case HeaderStep::Entry: break;
        }
        const MemberKind kind = memberKind(entry);
        // A folder takes the path a link names as a file would.
        const std::wstring listed =
            isFormatIndex(handle, storedName(entry)) ? std::wstring() : listedMemberPath(storedName(entry), false);
        bool dataRead = false;
        if (!listed.empty() && links.wants(ordinal, listed)) {
            if (kind == MemberKind::Folder) {
                links.recordNoFile(ordinal, listed);
            } else if (kind == MemberKind::SymbolicLink) {
                const std::string bytes = symbolicLinkBytes(entry);
                links.recordBytes(ordinal, listed,
                                  LinkedBytes{bytes.size(), xxh3::hash64(bytes.data(), bytes.size()), true});
            } else {
                std::optional<MemberData> data = MemberData{};
                if (kind != MemberKind::HardLink || mayCarryBytes(entry)) {
                    dataRead = true;
                    data = hashMember(handle, entry, listed, state.get(), stop);
                }
                if (!data) {
                    aborted = stopped;
                    return false;
                }
                if (kind == MemberKind::HardLink && data->bytes == 0)
                    links.recordLink(ordinal, listed, hardLinkTarget(entry));
                else
                    links.recordBytes(ordinal, listed, LinkedBytes{data->bytes, data->hash, false});
            }
        }
        if (!dataRead && !skipData(handle, entry, stop))
            return false;
        if (request.status->progress(1, 1)) {
            aborted = true;
            return false;
        }
    }
}

LibarchiveReader::ListPass LibarchiveReader::listWithCharsets(std::vector<FFPtr>& entries, const ListRequest& request,
                                                              bool seekable) {
    const size_t before = entries.size();
    ListPass pass = listPass(entries, request, seekable, ArchiveNameCharset::Utf8);
    if (!pass.legacyNames)
        return pass;
    logOnce("names are not UTF-8; read with the legacy character sets");
    entries.resize(before);
    error_.clear();
    return listPass(entries, request, seekable, ArchiveNameCharset::Legacy);
}

bool LibarchiveReader::listInto(std::vector<FFPtr>& entries, const std::wstring& subPath,
                                const std::wstring& excludeMasks, int32_t levelLimit, StatusIO& status) {
    error_.clear();
    loggedLines_ = 0;
    if (path_.empty()) {
        error_ = "archive not opened";
        return false;
    }
    ListRequest request;
    request.subPath = withBackslashes(subPath);
    if (!request.subPath.empty() && request.subPath.back() != kSeparator)
        request.subPath.push_back(kSeparator);
    request.excludeMasks = str::to_utf8(withBackslashes(excludeMasks));
    request.levelLimit = levelLimit;
    request.status = &status;

    const ListPass first = listWithCharsets(entries, request, true);
    if (first.aborted) {
        error_ = "listing cancelled";
        return false;
    }
    // A bound the reading met ends it with its reason: no other reading
    // stands in for it.
    if (first.appended > 0 || first.metBound)
        return error_.empty();
    const std::string firstError = error_;
    error_.clear();
    const ListPass second = listWithCharsets(entries, request, false);
    if (second.aborted) {
        error_ = "listing cancelled";
        return false;
    }
    // The reading that could seek saw all a streaming one does; when both
    // fail, its reason is the clearer one (the streaming one's may be only
    // that it cannot seek).
    if (second.appended == 0 && (error_.empty() || !firstError.empty()))
        error_ = firstError;
    return error_.empty();
}

bool LibarchiveReader::extractTo(const std::filesystem::path& archivePath, StatusIO& status,
                                 const std::filesystem::path& memberPath, const std::filesystem::path& destination) {
    error_.clear();
    BaseFile output;
    if (!output.openImpl(destination, FileMode::Write)) {
        error_ = output.errorText();
        return false;
    }
    const bool extracted = extractInto(archivePath, status, memberPath, output);
    output.reader()->close();
    return extracted;
}

LibarchiveReader::ExtractPass LibarchiveReader::extractPass(const std::filesystem::path& archivePath,
                                                            const std::wstring& wanted, std::optional<uint64_t> before,
                                                            bool seekable, ArchiveNameCharset charset,
                                                            BaseFile& destination, FoundMember& found) {
    ArchiveHandle handle;
    if (!openHandle(handle, archivePath, seekable, charset))
        return ExtractPass::Failed;
    const std::shared_ptr<IBaseFileReader>& output = destination.reader();
    // Each member met replaces what the one before it wrote.
    const auto write = [&output](const void* bytes, size_t count, uint64_t offset) {
        return output && output->isOpen() &&
               output->writeAt(bytes, static_cast<int64_t>(count), static_cast<int64_t>(offset));
    };
    const auto end = [&output](uint64_t size) {
        return output && output->isOpen() && output->truncate(static_cast<int64_t>(size));
    };
    archive_entry* entry = nullptr;
    // The current member's bytes, written from the start of the output.
    const auto readMember = [&] {
        uint64_t offset = 0;
        return readMemberBytes(
            handle, entry, wanted,
            [&write, &offset](const unsigned char* block, size_t count) {
                if (!write(block, count, offset))
                    return false;
                offset += count;
                return true;
            },
            nullptr);
    };
    std::string warning;
    bool have = false;
    for (uint64_t ordinal = 0;; ++ordinal) {
        switch (nextHeader(handle, entry, warning)) {
        case HeaderStep::End: return have ? ExtractPass::Found : ExtractPass::NotFound;
        case HeaderStep::Failed: return ExtractPass::Failed;
        case HeaderStep::Entry: break;
        }
        const std::wstring& stored = previousMember_;
        if (!warning.empty() && classifyHeaderWarning(warning) == HeaderWarning::NameNotConverted &&
            charset == ArchiveNameCharset::Utf8)
            return ExtractPass::LegacyNames;
        // A later hard link that carries bytes of its own writes them into
        // the file found, which every name of its set shares.
        if (have && !found.isFolder && ordinal != before && memberKind(entry) == MemberKind::HardLink &&
            mayCarryBytes(entry) && hardLinkTarget(entry) == wanted) {
            const std::optional<uint64_t> read = readMember();
            if (!read)
                return ExtractPass::Failed;
            if (*read > 0) {
                found.followsLink = false;
                if (!end(*read)) {
                    error_ = kWriteErrorText;
                    return ExtractPass::Failed;
                }
            }
            continue;
        }
        // The latest member before the link is known once the link is
        // passed; a member of the path after it is another file.
        if (have && before && ordinal > *before) {
            if (!isFormatIndex(handle, stored) && listedMemberPath(stored, false) == wanted)
                return ExtractPass::Found;
            if (!skipData(handle, entry, nullptr))
                return ExtractPass::Failed;
            continue;
        }
        // A folder takes the name from a file as extracting does.
        if (ordinal == before || isFormatIndex(handle, stored) || listedMemberPath(stored, false) != wanted) {
            if (!skipData(handle, entry, nullptr))
                return ExtractPass::Failed;
            continue;
        }
        const MemberKind kind = memberKind(entry);
        found = FoundMember{ordinal, kind == MemberKind::Folder, false, {}, memberFileTime(entry)};
        have = true;
        if (kind == MemberKind::Folder) {
            if (!skipData(handle, entry, nullptr))
                return ExtractPass::Failed;
        } else if (kind == MemberKind::SymbolicLink) {
            const std::string bytes = symbolicLinkBytes(entry);
            if ((!bytes.empty() && !write(bytes.data(), bytes.size(), 0)) || !end(bytes.size())) {
                error_ = kWriteErrorText;
                return ExtractPass::Failed;
            }
        } else {
            std::optional<uint64_t> read = 0;
            if (kind != MemberKind::HardLink || mayCarryBytes(entry))
                read = readMember();
            if (!read)
                return ExtractPass::Failed;
            const uint64_t written = *read;
            // The listing's rule: a hard link that stores no bytes stands for the member it names.
            if (kind == MemberKind::HardLink && written == 0) {
                found.followsLink = true;
                found.linkTarget = hardLinkTarget(entry);
            } else if (!end(written)) {
                error_ = kWriteErrorText;
                return ExtractPass::Failed;
            }
        }
    }
}

LibarchiveReader::ExtractPass LibarchiveReader::extractWithCharsets(const std::filesystem::path& archivePath,
                                                                    const std::wstring& wanted,
                                                                    std::optional<uint64_t> before, bool seekable,
                                                                    BaseFile& destination, FoundMember& found) {
    const ExtractPass pass =
        extractPass(archivePath, wanted, before, seekable, ArchiveNameCharset::Utf8, destination, found);
    if (pass != ExtractPass::LegacyNames)
        return pass;
    error_.clear();
    const ExtractPass legacy =
        extractPass(archivePath, wanted, before, seekable, ArchiveNameCharset::Legacy, destination, found);
    return legacy == ExtractPass::LegacyNames ? ExtractPass::NotFound : legacy;
}

LibarchiveReader::ExtractPass LibarchiveReader::extractStep(const std::filesystem::path& archivePath,
                                                            const std::wstring& wanted, std::optional<uint64_t> before,
                                                            BaseFile& destination, FoundMember& found) {
    ExtractPass pass = extractWithCharsets(archivePath, wanted, before, true, destination, found);
    if (pass != ExtractPass::NotFound)
        return pass;
    const std::string firstError = error_;
    error_.clear();
    pass = extractWithCharsets(archivePath, wanted, before, false, destination, found);
    if (pass == ExtractPass::NotFound && error_.empty())
        error_ = firstError;
    return pass;
}

bool LibarchiveReader::extractMember(const std::filesystem::path& archivePath, std::wstring wanted,
                                     BaseFile& destination) {
    const std::wstring asked = wanted;
    // The path asked for holds its last member; a hard link takes what its
    // target's path holds where the link stands.
    std::optional<uint64_t> before;
    // The member asked for counts as the first link of a chain.
    for (int links = 0;; ++links) {
        FoundMember found;
        const ExtractPass pass = extractStep(archivePath, wanted, before, destination, found);
        if (pass == ExtractPass::Found && !found.isFolder) {
            error_.clear();
        } else {
            // A folder holds the path, or nothing does.
            if (pass == ExtractPass::Found || (pass == ExtractPass::NotFound && error_.empty()))
                error_ = links > 0 ? fmt::format("hard link \"{}\" names no file of the archive: \"{}\"",
                                                 str::to_utf8(asked), str::to_utf8(wanted))
                                   : kNotFoundText;
            if (error_.empty())
                error_ = kNotFoundText;
            return false;
        }
        if (!found.followsLink) {
            // The copy carries the member's own write time; without it, it shows when it was made.
            const std::shared_ptr<IBaseFileReader>& output = destination.reader();
            if (found.writeTime && output && output->isOpen() && !output->setWriteTime(*found.writeTime))
                logging::warn("archive {}: the extracted copy keeps the time of extraction: {}",
                              str::path_to_utf8(archivePath), WinError::fromLastError().text);
            return true;
        }
        if (links + 1 > ArchiveHardLinks::kMaxChainLinks) {
            error_ = fmt::format("hard link \"{}\" is one of a chain of more than {} links", str::to_utf8(asked),
                                 ArchiveHardLinks::kMaxChainLinks);
            return false;
        }
        wanted = std::move(found.linkTarget);
        before = found.ordinal;
    }
}

bool LibarchiveReader::extractInto(const std::filesystem::path& archivePath, StatusIO&,
                                   const std::filesystem::path& memberPath, BaseFile& destination) {
    error_.clear();
    // The same rule as the listing, so every listed member can be opened.
    const std::wstring wanted = listedMemberPath(memberPath.native(), false);
    if (wanted.empty()) {
        error_ = kNotFoundText;
        return false;
    }
    return extractMember(archivePath, wanted, destination);
}
