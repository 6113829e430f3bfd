/*
 * Builds entries, compares two of them, and formats their dates or clears their match links. The
 * comparison reads no file: it goes from cheap facts to the hashes and, when these cannot settle
 * it, reports that the contents are needed. Once both hashes are published, the same comparison
 * can decide.
 */
#include "file/folder_entry.h"

#include "file/entry_date_text.h"

// The path is made from the member, not from the parameter, which may be null; this relies on name
// being declared before namePath.
FF::FF(uint32_t attributes, uint32_t time, uint32_t date, int32_t size32, const wchar_t* name, uint64_t size64,
       uint64_t writeTime)
    : attributes(attributes),
      time(time),
      date(date),
      size32(size32),
      size(size64 != 0  ? size64
           : size32 > 0 ? static_cast<uint64_t>(size32)
                        : 0),
      writeTime(writeTime),
      name(name != nullptr ? name : L""),
      namePath(this->name) {}

bool FF::isDotOrDotDot() const {
    return name == L"." || name == L"..";
}

EntryCompareResult FF::compare(const FF& other, bool ignoreDate, bool ignoreTime, bool ignoreSize,
                               bool ignoreName) const {
    if (!ignoreDate && date != other.date)
        return EntryCompareResult::Different;
    if (!ignoreTime && time != other.time)
        return EntryCompareResult::Different;
    if (!ignoreName && name != other.name)
        return EntryCompareResult::Different;
    // A link is compared as a link: its target text is no file's contents.
    if (!isFolder() && !other.isFolder() && isSymbolicLink() != other.isSymbolicLink())
        return EntryCompareResult::Different;
    // Ignoring sizes ignores the contents too, so neither hash is looked at.
    if (ignoreSize)
        return EntryCompareResult::Equal;
    if (size != other.size)
        return EntryCompareResult::Different;
    if (size == 0)
        return EntryCompareResult::Equal;
    // Workers publish hashes while rows are decided again on other threads.
    const ContentHash mine = contentHash.load();
    const ContentHash theirs = other.contentHash.load();
    if (mine.valid && theirs.valid)
        return mine.value == theirs.value ? EntryCompareResult::Equal : EntryCompareResult::Different;
    // One missing hash is enough to end here, since equal sizes prove nothing about the bytes.
    return EntryCompareResult::ContentNeeded;
}

std::string FF::dateTimeText() const {
    return formatDateTime(*LocaleSettings::current());
}

std::string FF::formatDateTime(const LocaleSettings::Snapshot& snapshot) const {
    return formatPackedDateTime(date, time, snapshot);
}

// Two entries holding each other through these shared pointers would never be freed; clearing them
// breaks such a ring.
void FF::resetMatch() {
    partner.reset();
    leftAt.reset();
    rightAt.reset();
    renamed = 0;
}
