#pragma once
// One file or folder of a scanned folder tree or an archive listing, always
// held by shared pointer: the folder item, the matching, the content hashing
// and the file snapshots all keep the same record.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "file/content_hash.h"
#include "util/locale_settings.h"

enum class EntryCompareResult : int32_t {
    Different = 0,
    Equal = 1,
    ContentNeeded = 2,
};

// Local time of the last write, packed so that words compare in time order.
constexpr uint32_t packTimeWord(unsigned hour, unsigned minute, unsigned second) {
    return (hour & 0xFFu) << 24 | (minute & 0xFFu) << 16 | (second & 0xFFu) << 8;
}
// Year 1920..2175; day 0 marks an entry without a date.
constexpr uint32_t packDateWord(unsigned year, unsigned month, unsigned day) {
    return ((year + 128u) & 0xFFu) << 16 | (month & 0xFFu) << 8 | (day & 0xFFu);
}

struct FF {
    static constexpr uint32_t kFolderAttribute = 0x10;
    static constexpr uint32_t kReparsePointAttribute = 0x400;
    // IO_REPARSE_TAG_SYMLINK: the reparse point is a symbolic link.
    static constexpr uint32_t kSymbolicLinkTag = 0xA000000C;

    // A null name counts as empty. A 64-bit size of 0 takes size32 when that
    // is above 0 (listers that know only 32 bits).
    FF(uint32_t attributes, uint32_t time, uint32_t date, int32_t size32, const wchar_t* name, uint64_t size64,
       uint64_t writeTime);

    bool isFolder() const { return (attributes & kFolderAttribute) != 0; }
    // A symbolic link listed as itself: its size and content hash are those of
    // its target text, never those of what it points to.
    bool isSymbolicLink() const { return (attributes & kReparsePointAttribute) != 0 && reparseTag == kSymbolicLinkTag; }
    bool isDotOrDotDot() const;

    // ignoreName: the caller ignores name case, or the pair was found by
    // rename detection. A symbolic link and a file that is none are never
    // equal, whatever their bytes.
    EntryCompareResult compare(const FF& other, bool ignoreDate, bool ignoreTime, bool ignoreSize,
                               bool ignoreName) const;

    // Date and time with the current regional settings; empty without a date.
    std::string dateTimeText() const;
    std::string formatDateTime(const LocaleSettings::Snapshot& snapshot) const;

    // Drops the links of a previous matching; `side` stays.
    void resetMatch();

    std::shared_ptr<FF> partner;
    std::shared_ptr<FF> leftAt;
    std::shared_ptr<FF> rightAt;
    uint8_t side = 0;
    uint8_t renamed = 0;
    // A folder the scan listed but did not enter (hidden or system, at the
    // level limit, or a link not followed; see not_entered_reason.h): what it
    // holds was never looked at.
    uint8_t notEntered = 0;
    uint32_t attributes = 0;
    // The kind of reparse point when the attributes carry one; else 0.
    uint32_t reparseTag = 0;
    uint32_t time = 0;
    uint32_t date = 0;
    int32_t size32 = 0;
    uint64_t size = 0;
    uint64_t writeTime = 0;  // FILETIME, UTC; 0 for archive members
    // The file system's index of the entry as the listing gave it: the same
    // size and time under the same name can be another file, but never
    // with the same index. 0 where the listing gives none (archives, FAT).
    uint64_t fileIndex = 0;
    // FILETIME, UTC, as the listing gave it: moved by every write and
    // attribute change and by a file made again under the name, even where
    // the write time is set back and the new file takes the old index. 0
    // where the listing gives none.
    uint64_t changeTime = 0;
    std::wstring name;
    std::filesystem::path namePath;
    std::shared_ptr<FF> parent;
    std::wstring relPath;  // folders only: path below the top folder
    ContentHash contentHash;
};

using FFPtr = std::shared_ptr<FF>;
