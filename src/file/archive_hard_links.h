#pragma once
// The hard-link members of one archive listing, of every format. Such a
// member stores no bytes of its own, only the path of the member it links
// to: it gets that member's size and content hash, through any chain of
// links, as extracting it gives. A link takes what its target's path holds
// where the link stands in the archive: the latest member of that path
// before it (one appended after it does not change it), else the first one
// after it. A link that carries bytes of its own (cpio's newc and crc formats
// send the data of a set of links with its last name) writes them into the
// file its target's path holds where it stands: every name of that file, the
// earlier ones and the later ones, then holds them, but not a name stored
// again since (it names another file) nor one linked to an earlier file of
// the target's path. Listings without hard links cost nothing here; with
// links, one record per link and per path a link names, and no more.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "file/folder_entry.h"

class ArchiveTree;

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
    static constexpr size_t kNotListed = SIZE_MAX;

    // `entries` is the listing that `tree` makes; its paths lie below
    // `subPath` (empty or ending in '\'). Paths given to the calls below are
    // the members' full listed paths; `ordinal` counts every member of the
    // archive from 0, in its order.
    ArchiveHardLinks(const std::vector<FFPtr>& entries, const ArchiveTree& tree, std::wstring subPath);

    // The listing's pass, member by member:
    // a listed hard link without bytes of its own, at `position` of the
    // listing, takes the bytes the listing holds at its target's path now,
    // or waits;
    void noteListedLink(size_t position, uint64_t ordinal, const std::wstring& path, const std::wstring& target);
    // a hard link the listing leaves out, which a chain may still pass through;
    void noteUnlistedLink(const std::wstring& path, const std::wstring& target);
    // a hard link with bytes of its own, listed at `position` or not listed
    // (kNotListed), writes them into the file its target's path holds;
    void noteCarriedBytes(size_t position, const std::wstring& path, const std::wstring& target,
                          const LinkedBytes& bytes);
    // any other member, listed or not, puts a new file at its path.
    void noteNewFile(const std::wstring& path);

    // True when a link still listed waits for a second pass: its chain leaves
    // the listing, ends in a later member or nowhere.
    bool waiting() const;

    // The second pass over the whole archive, member by member. True for a
    // member of a path a link names, and for a waiting link.
    bool wants(uint64_t ordinal, const std::wstring& path);
    void recordBytes(uint64_t ordinal, const std::wstring& path, const LinkedBytes& bytes);
    void recordLink(uint64_t ordinal, const std::wstring& path, const std::wstring& target);
    // A folder, or a member whose bytes could not be read.
    void recordNoFile(uint64_t ordinal, const std::wstring& path);

    // Gives every link still listed its bytes, and every name still listed
    // of a file a link wrote bytes into those bytes. False, with the first
    // link that reaches no file (its target missing, a folder, or a loop)
    // named in `problem`.
    bool finish(std::string& problem);

private:
    // What a path holds at some point of the archive, for a link naming it.
    struct Source {
        enum class Kind { Bytes, NoFile, Later } kind = Kind::NoFile;
        LinkedBytes bytes;
        // Hard links on the way to the bytes, or on top of the later member.
        int links = 0;
        size_t later = 0;   // Later: which of laterMembers_
        std::wstring path;  // NoFile: the path that holds no file
    };
    // A link that named a path without a member before it: it takes the
    // next member of that path, when one comes.
    struct LaterMember {
        std::wstring path;
        std::optional<Source> source;
    };
    struct NamedPath {
        std::optional<Source> latest;
        std::vector<size_t> waitingLinks;  // of laterMembers_
    };
    struct Waiting {
        size_t position = 0;
        FFPtr link;
        uint64_t ordinal = 0;
        std::wstring path;
        std::wstring target;
        std::optional<Source> outcome;
    };

    // The names one file has in the listing, and the bytes a link wrote into it.
    struct ListedName {
        size_t position = 0;
        FFPtr entry;
    };
    struct SharedFile {
        std::vector<ListedName> names;
        std::optional<LinkedBytes> carried;
    };

    bool stillListed(size_t position, const FFPtr& entry) const;
    bool stillListed(const Waiting& link) const;
    // The file `target` holds now; the first link naming a path finds the
    // file the listing holds there, with its name.
    size_t sharedFileOf(const std::wstring& target);
    // The member at `path` (listed at `position`, or not) names the file
    // `target` holds: one of its names from now on.
    SharedFile& joinSharedFile(size_t position, const std::wstring& path, const std::wstring& target);
    void giveCarriedBytes(const SharedFile& file);
    // The waiting link at `ordinal` of the second pass, still without bytes;
    // null when there is none.
    Waiting* waitingAt(uint64_t ordinal);
    static Source linkedTo(Source source);
    void settle(uint64_t ordinal, const std::wstring& path, const Source& content);
    bool resolve(const Waiting& link, LinkedBytes& bytes, std::string& problem) const;

    const std::vector<FFPtr>& entries_;
    const ArchiveTree& tree_;
    std::wstring subPath_;
    // The chain length of each listed link given bytes from the listing.
    std::unordered_map<FFPtr, int> listedChains_;
    std::vector<Waiting> waiting_;
    size_t nextWaiting_ = 0;
    // Every path a hard link names, with what the second pass found there.
    std::unordered_map<std::wstring, NamedPath> namedPaths_;
    std::vector<LaterMember> laterMembers_;
    std::vector<SharedFile> sharedFiles_;
    // The file each path some link named or stands at holds now, while no
    // other member has been stored at it since.
    std::unordered_map<std::wstring, size_t> sharedFileAt_;
};
