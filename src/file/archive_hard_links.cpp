/*
 * Gives hard links their size and content hash in up to two passes. In the listing pass a link
 * copies what the listing already shows at its target, or is queued in `waiting_`; links with
 * bytes of their own record them on a shared file, whose names all receive them. When `waiting`
 * says so, a second pass asks `wants` for each member and feeds the record calls, which meet in
 * `settle`. `finish` comes last: it follows the remaining chains, then writes the carried bytes
 * over the result. Both passes must go through the members in archive order.
 */
#include "file/archive_hard_links.h"

#include <fmt/format.h>

#include <limits>

#include "file/archive_tree.h"
#include "util/str.h"

namespace {

constexpr uint64_t kLargestSize32 = std::numeric_limits<int32_t>::max();

// `size32` is 0 for an empty file and for one too large for it: 3,000,000,000 bytes go into `size`
// alone. The symbolic link marks are only added, so an entry that has them keeps them.
void giveBytes(FF& link, const LinkedBytes& bytes) {
    link.size = bytes.size;
    link.size32 = bytes.size >= 1 && bytes.size <= kLargestSize32 ? static_cast<int32_t>(bytes.size) : 0;
    link.contentHash.publish(bytes.hash);
    if (bytes.symbolicLink) {
        link.attributes |= FF::kReparsePointAttribute;
        link.reparseTag = FF::kSymbolicLinkTag;
    }
}

LinkedBytes bytesOf(const FF& file) {
    return LinkedBytes{file.size, file.contentHash.load().value, file.isSymbolicLink()};
}

std::string chainTooLong(const std::wstring& link) {
    return fmt::format("hard link \"{}\" is one of a chain of more than {} links", str::to_utf8(link),
                       ArchiveHardLinks::kMaxChainLinks);
}

std::string namesNoFile(const std::wstring& link, const std::wstring& path) {
    return fmt::format("hard link \"{}\" names no file of the archive: \"{}\"", str::to_utf8(link), str::to_utf8(path));
}

}  // namespace

// `entries` and `tree` are kept by reference: both must outlive this object, and lookups see the
// listing as it stands at each call.
ArchiveHardLinks::ArchiveHardLinks(const std::vector<FFPtr>& entries, const ArchiveTree& tree, std::wstring subPath)
    : entries_(entries), tree_(tree), subPath_(std::move(subPath)) {}

size_t ArchiveHardLinks::sharedFileOf(const std::wstring& target) {
    // The index offered is the one the `emplace_back` below will fill, so nothing may be added to
    // `sharedFiles_` in between.
    const auto [at, made] = sharedFileAt_.try_emplace(target, sharedFiles_.size());
    if (!made)
        return at->second;
    SharedFile& file = sharedFiles_.emplace_back();
    // A target outside `subPath_` still gets a shared file, only without a first name, so that
    // links to it can join one another.
    if (target.starts_with(subPath_)) {
        const size_t found = tree_.findFile(std::wstring_view(target).substr(subPath_.size()));
        if (found != ArchiveTree::kNoEntry)
            file.names.push_back(ListedName{found, entries_[found]});
    }
    return at->second;
}

ArchiveHardLinks::SharedFile& ArchiveHardLinks::joinSharedFile(size_t position, const std::wstring& path,
                                                               const std::wstring& target) {
    // The target is looked up before `path` is pointed anywhere: a link whose path equals its
    // target then joins the file that was there before it. The reference returned lasts only until
    // `sharedFiles_` next grows.
    const size_t shared = sharedFileOf(target);
    sharedFileAt_[path] = shared;
    SharedFile& file = sharedFiles_[shared];
    if (position != kNotListed)
        file.names.push_back(ListedName{position, entries_[position]});
    return file;
}

void ArchiveHardLinks::giveCarriedBytes(const SharedFile& file) {
    if (!file.carried)
        return;
    for (const ListedName& name : file.names)
        if (stillListed(name.position, name.entry))
            giveBytes(*name.entry, *file.carried);
}

// Only the path lets go of its file. The shared file stays for its other names, and a later link
// to this path starts a new one.
void ArchiveHardLinks::noteNewFile(const std::wstring& path) {
    if (!sharedFileAt_.empty())
        sharedFileAt_.erase(path);
}

void ArchiveHardLinks::noteCarriedBytes(size_t position, const std::wstring& path, const std::wstring& target,
                                        const LinkedBytes& bytes) {
    // Registering the target makes `wants` ask for its members in a second pass.
    namedPaths_.try_emplace(target);
    SharedFile& file = joinSharedFile(position, path, target);
    file.carried = bytes;
    // The bytes are written now as well as in `finish`, so that a link listed after this one
    // copies the new content from the listing.
    giveCarriedBytes(file);
}

void ArchiveHardLinks::noteListedLink(size_t position, uint64_t ordinal, const std::wstring& path,
                                      const std::wstring& target) {
    namedPaths_.try_emplace(target);
    joinSharedFile(position, path, target);
    const FFPtr& link = entries_[position];
    std::optional<Source> outcome;
    // What the listing shows at the target's path is the latest member of it so far.
    if (target.starts_with(subPath_)) {
        const size_t found = tree_.findFile(std::wstring_view(target).substr(subPath_.size()));
        const FFPtr* named = found != ArchiveTree::kNoEntry ? &entries_[found] : nullptr;
        // Without a valid hash the target has nothing to copy yet, for instance when it is itself
        // a waiting link.
        if (named != nullptr && (*named)->contentHash.load().valid) {
            const auto chain = listedChains_.find(*named);
            // A target that is no link counts 0, so its link gets 1; a link to that link gets 2.
            const int links = (chain != listedChains_.end() ? chain->second : 0) + 1;
            if (links <= kMaxChainLinks) {
                giveBytes(*link, bytesOf(**named));
                listedChains_[link] = links;
                return;
            }
            // At 65 links the outcome is stored with its count rather than reported here.
            // `waiting` then needs no second pass for it, and `finish` fails on it only if the
            // link is still listed.
            outcome = Source{Source::Kind::Bytes, bytesOf(**named), links, 0, {}};
        }
    }
    waiting_.push_back(Waiting{position, link, ordinal, path, target, std::move(outcome)});
}

void ArchiveHardLinks::noteUnlistedLink(const std::wstring& path, const std::wstring& target) {
    namedPaths_.try_emplace(target);
    joinSharedFile(kNotListed, path, target);
}

// A position can come to hold another entry, so the pointer is compared too; bytes must not go to
// the entry that took its place.
bool ArchiveHardLinks::stillListed(size_t position, const FFPtr& entry) const {
    return position < entries_.size() && entries_[position] == entry;
}

bool ArchiveHardLinks::stillListed(const Waiting& link) const {
    return stillListed(link.position, link.link);
}

bool ArchiveHardLinks::waiting() const {
    for (const Waiting& link : waiting_)
        if (!link.outcome && stillListed(link))
            return true;
    return false;
}

// The cursor only moves forward, which relies on `waiting_` being filled by rising ordinal and on
// the second pass asking in that order. Asking twice for one ordinal, as `wants` and then a record
// call do, gives the same link until it has an outcome.
ArchiveHardLinks::Waiting* ArchiveHardLinks::waitingAt(uint64_t ordinal) {
    while (nextWaiting_ < waiting_.size() && waiting_[nextWaiting_].ordinal < ordinal)
        ++nextWaiting_;
    if (nextWaiting_ >= waiting_.size())
        return nullptr;
    Waiting& link = waiting_[nextWaiting_];
    return link.ordinal == ordinal && !link.outcome ? &link : nullptr;
}

bool ArchiveHardLinks::wants(uint64_t ordinal, const std::wstring& path) {
    return waitingAt(ordinal) != nullptr || namedPaths_.contains(path);
}

// Stepping through one more link lengthens the chain, except where there is no file to reach.
ArchiveHardLinks::Source ArchiveHardLinks::linkedTo(Source source) {
    if (source.kind != Source::Kind::NoFile)
        ++source.links;
    return source;
}

void ArchiveHardLinks::settle(uint64_t ordinal, const std::wstring& path, const Source& content) {
    const auto named = namedPaths_.find(path);
    if (named != namedPaths_.end()) {
        // Links that found no earlier member take this one. Clearing the list keeps a still later
        // member of the path from replacing it, while `latest` moves on for the links that follow.
        for (const size_t later : named->second.waitingLinks)
            laterMembers_[later].source = content;
        named->second.waitingLinks.clear();
        named->second.latest = content;
    }
    if (Waiting* link = waitingAt(ordinal))
        link->outcome = content;
}

void ArchiveHardLinks::recordBytes(uint64_t ordinal, const std::wstring& path, const LinkedBytes& bytes) {
    settle(ordinal, path, Source{Source::Kind::Bytes, bytes, 0, 0, {}});
}

void ArchiveHardLinks::recordNoFile(uint64_t ordinal, const std::wstring& path) {
    settle(ordinal, path, Source{Source::Kind::NoFile, {}, 0, 0, path});
}

// If the target has been seen, its content is taken with one link more. Otherwise the link points
// to a `laterMembers_` slot, which `settle` fills when a member of that path comes. `named` stays
// valid across `settle`, which adds no paths to the map.
void ArchiveHardLinks::recordLink(uint64_t ordinal, const std::wstring& path, const std::wstring& target) {
    NamedPath& named = namedPaths_[target];
    if (named.latest) {
        settle(ordinal, path, linkedTo(*named.latest));
        return;
    }
    laterMembers_.push_back(LaterMember{target, std::nullopt});
    const size_t later = laterMembers_.size() - 1;
    settle(ordinal, path, Source{Source::Kind::Later, {}, 1, later, {}});
    // A link naming its own path waits for a member after itself.
    named.waitingLinks.push_back(later);
}

// Link `a` to a later file `b` starts as Later with 1 link; the slot for `b` holds Bytes with 0,
// so the total is 1 and the bytes are found. If `b` links back to `a`, the slot leads to itself
// with 2 links: the total runs 1, 3, 5 and so on to 65, which is refused.
bool ArchiveHardLinks::resolve(const Waiting& link, LinkedBytes& bytes, std::string& problem) const {
    if (!link.outcome) {
        problem = namesNoFile(link.path, link.target);
        return false;
    }
    Source source = *link.outcome;
    // Every step adds a link, so a loop ends at the bound.
    for (int links = 0;;) {
        links += source.links;
        if (links > kMaxChainLinks) {
            problem = chainTooLong(link.path);
            return false;
        }
        switch (source.kind) {
        case Source::Kind::Bytes: bytes = source.bytes; return true;
        case Source::Kind::NoFile: problem = namesNoFile(link.path, source.path); return false;
        case Source::Kind::Later: break;
        }
        const LaterMember& later = laterMembers_[source.later];
        if (!later.source) {
            problem = namesNoFile(link.path, later.path);
            return false;
        }
        source = *later.source;
    }
}

// Stops at the first link that fails: links before it already have their bytes, and the carried
// bytes are then not written. The order of the links does not matter, since `resolve` reads
// recorded sources and not the entries being filled.
bool ArchiveHardLinks::finish(std::string& problem) {
    for (const Waiting& link : waiting_) {
        if (!stillListed(link))
            continue;
        LinkedBytes bytes;
        if (!resolve(link, bytes, problem))
            return false;
        giveBytes(*link.link, bytes);
    }
    // What a link wrote into a file is what each of its names holds at the end.
    for (const SharedFile& file : sharedFiles_)
        giveCarriedBytes(file);
    return true;
}
