#include "file/archive_hard_links.h"

#include <fmt/format.h>

#include <limits>

#include "util/str.h"

namespace {

constexpr wchar_t kSeparator = L'\\';
constexpr uint64_t kLargestSize32 = std::numeric_limits<int32_t>::max();

std::wstring relativePath(const FF& file) {
    return file.parent ? file.parent->relPath + kSeparator + file.name : file.name;
}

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

}  // namespace

ArchiveHardLinks::ArchiveHardLinks(const std::vector<FFPtr>& entries, size_t firstEntry, std::wstring subPath)
    : entries_(entries), firstEntry_(firstEntry), subPath_(std::move(subPath)) {}

void ArchiveHardLinks::startIndex() {
    if (indexing_)
        return;
    indexing_ = true;
    for (size_t i = firstEntry_; i < entries_.size(); ++i) {
        const FFPtr& entry = entries_[i];
        if (entry && !entry->isFolder() && entry->contentHash.load().valid)
            listedByPath_.try_emplace(subPath_ + relativePath(*entry), entry);
    }
}

void ArchiveHardLinks::noteListed(const std::wstring& path, const FFPtr& file) {
    if (indexing_ && file->contentHash.load().valid)
        listedByPath_.try_emplace(path, file);
}

void ArchiveHardLinks::noteListedLink(const std::wstring& path, const FFPtr& link, std::wstring target) {
    startIndex();
    if (listedByPath_.try_emplace(path, link).second)
        listedLinkTargets_.emplace(link.get(), target);
    chainPaths_.insert(target);
    waiting_.push_back(Waiting{path, link, std::move(target)});
}

void ArchiveHardLinks::noteUnlistedLink(std::wstring target) {
    startIndex();
    chainPaths_.insert(std::move(target));
}

bool ArchiveHardLinks::resolveFromListing() {
    bool allResolved = true;
    for (Waiting& link : waiting_) {
        if (link.resolved)
            continue;
        const FF* source = nullptr;
        std::wstring path = link.target;
        for (int hop = 0; hop < kMaxChainLinks; ++hop) {
            const auto listed = listedByPath_.find(path);
            if (listed == listedByPath_.end())
                break;
            const auto further = listedLinkTargets_.find(listed->second.get());
            if (further == listedLinkTargets_.end()) {
                source = listed->second.get();
                break;
            }
            path = further->second;
        }
        if (source == nullptr) {
            allResolved = false;
            continue;
        }
        giveBytes(*link.link, bytesOf(*source));
        link.resolved = true;
    }
    return allResolved;
}

bool ArchiveHardLinks::wants(const std::wstring& path) const {
    return chainPaths_.contains(path) && !records_.contains(path);
}

void ArchiveHardLinks::recordBytes(const std::wstring& path, const LinkedBytes& bytes) {
    records_.try_emplace(path, Record{Record::Kind::Bytes, bytes, {}});
}

void ArchiveHardLinks::recordLink(const std::wstring& path, std::wstring target) {
    records_.try_emplace(path, Record{Record::Kind::Link, {}, std::move(target)});
}

void ArchiveHardLinks::recordNoFile(const std::wstring& path) {
    records_.try_emplace(path, Record{});
}

bool ArchiveHardLinks::resolveFromRecords(std::string& problem) {
    for (Waiting& link : waiting_) {
        if (link.resolved)
            continue;
        std::wstring path = link.target;
        const Record* end = nullptr;
        int hops = 0;
        for (;;) {
            const auto record = records_.find(path);
            end = record != records_.end() ? &record->second : nullptr;
            if (end == nullptr || end->kind != Record::Kind::Link || ++hops >= kMaxChainLinks)
                break;
            path = end->target;
        }
        if (end != nullptr && end->kind == Record::Kind::Bytes) {
            giveBytes(*link.link, end->bytes);
            link.resolved = true;
            continue;
        }
        if (end != nullptr && end->kind == Record::Kind::Link)
            problem = fmt::format("hard link \"{}\" is one of a chain of more than {} links", str::to_utf8(link.path),
                                  kMaxChainLinks);
        else
            problem = fmt::format("hard link \"{}\" names no file of the archive: \"{}\"", str::to_utf8(link.path),
                                  str::to_utf8(path));
        return false;
    }
    return true;
}
