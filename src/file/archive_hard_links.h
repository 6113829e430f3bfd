#pragma once
// The hard-link members of one archive listing. Such a member stores no bytes
// of its own, only the path of the member it links to: it gets that member's
// size and content hash, through any chain of links, as extracting it gives.
// A link names the first member of its target's path, which is also the one
// that opening a member finds. Listings without hard links cost nothing here.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "file/folder_entry.h"

// What a member holds for the links that name it.
struct LinkedBytes {
    uint64_t size = 0;
    uint64_t hash = 0;
    bool symbolicLink = false;
};

class ArchiveHardLinks {
public:
    // Hard links one chain may hold, its first included, before it counts as
    // a loop: bounds the work of each link of an archive made of long chains.
    static constexpr int kMaxChainLinks = 64;

    // `entries` is the listing being made, from `firstEntry` on; its paths
    // lie below `subPath` (empty or ending in '\'). Paths given to the calls
    // below are the members' full listed paths.
    ArchiveHardLinks(const std::vector<FFPtr>& entries, size_t firstEntry, std::wstring subPath);

    // The listing's pass, member by member:
    // a listed file with bytes of its own, hashed (a symbolic link included);
    void noteListed(const std::wstring& path, const FFPtr& file);
    // a listed hard link without bytes of its own, which waits for its target's;
    void noteListedLink(const std::wstring& path, const FFPtr& link, std::wstring target);
    // a hard link the listing leaves out, which a chain may still pass through.
    void noteUnlistedLink(std::wstring target);

    // Gives each waiting link the bytes of the listed file its chain ends in.
    // True when no link waits any more.
    bool resolveFromListing();

    // A second pass over the whole archive, for the links whose chain leaves
    // the listing, ends in a later member or nowhere. True for the first
    // member of a path that a chain passes through.
    bool wants(const std::wstring& path) const;
    void recordBytes(const std::wstring& path, const LinkedBytes& bytes);
    void recordLink(const std::wstring& path, std::wstring target);
    // A folder, or a member whose bytes could not be read.
    void recordNoFile(const std::wstring& path);
    // Gives every waiting link its bytes. False, with the first link that
    // reaches no file (its target missing, or a loop) named in `problem`.
    bool resolveFromRecords(std::string& problem);

private:
    struct Waiting {
        std::wstring path;
        FFPtr link;
        std::wstring target;
        bool resolved = false;
    };
    struct Record {
        enum class Kind { Bytes, Link, NoFile } kind = Kind::NoFile;
        LinkedBytes bytes;
        std::wstring target;
    };

    void startIndex();

    const std::vector<FFPtr>& entries_;
    size_t firstEntry_;
    std::wstring subPath_;
    // From the first hard link on: the first listed file of each path, and
    // the targets of the listed links among them.
    bool indexing_ = false;
    std::unordered_map<std::wstring, FFPtr> listedByPath_;
    std::unordered_map<const FF*, std::wstring> listedLinkTargets_;
    std::vector<Waiting> waiting_;
    // Every path a hard link names, and what the second pass found there.
    std::unordered_set<std::wstring> chainPaths_;
    std::unordered_map<std::wstring, Record> records_;
};
