#pragma once
// Folder enumeration: one directory entry after the other, each delivered as
// a shared FF with its time stamp in local time.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "file/folder_entry.h"
#include "util/kernel_handle.h"

class IFindFile {
public:
    virtual ~IFindFile() = default;
    virtual bool isValid() const = 0;
    virtual bool next() = 0;
    // Null when there is no current entry.
    virtual FFPtr entry() const = 0;
};

// The zone that entry times are converted with. Asking Windows for the zone
// with every entry costs far more than the conversion itself, so a scan reads
// it once and hands it to all of its enumerations.
TIME_ZONE_INFORMATION currentTimeZone();

class FindFile final : public IFindFile {
public:
    // A file, a folder, or a pattern with wildcards in its last component.
    // Nothing found is an empty enumeration; a search that cannot be made
    // (missing or unreadable folder) throws a WindowsError naming the
    // folder in its plain form.
    explicit FindFile(std::wstring searchPath);
    FindFile(std::wstring searchPath, const TIME_ZONE_INFORMATION& zone);
    FindFile(const FindFile&) = delete;
    FindFile& operator=(const FindFile&) = delete;

    bool isValid() const override { return valid_ != 0; }
    bool next() override;
    FFPtr entry() const override;

    // After a failed find call with this error: false for an empty or ended
    // enumeration, else throws naming the searched folder.
    bool handleError(DWORD error);

private:
    FindHandle handle_;
    WIN32_FIND_DATAW data_{};
    uint8_t valid_ = 0;
    std::wstring searchPath_;
    TIME_ZONE_INFORMATION zone_;
};

// One listed entry as the enumerations deliver it: its time stamp in local
// time by `zone`, the write time standing in for a missing one by the
// creation time. `reparseTag` is read only where the attributes carry a
// reparse point. Throws WindowsError when the time cannot be converted.
FFPtr makeListedEntry(uint32_t attributes, FILETIME creation, FILETIME lastWrite, uint64_t size, std::wstring_view name,
                      uint32_t reparseTag, const TIME_ZONE_INFORMATION& zone);

// A file's symbolic link, listed by the search `searchPath` ("folder\\*"), is
// described by its target text, as an archive's link member is; one that
// cannot be read keeps the size the listing gave.
void describeLinkedFile(const std::wstring& searchPath, FF& entry);

using FindFileOpener = std::function<std::unique_ptr<IFindFile>(const std::wstring& searchPath)>;

// A search; reads the time zone for each enumeration. The folder scan's
// opener is makeScanFindFileOpener (folder_find.h).
std::unique_ptr<IFindFile> makeFindFile(const std::wstring& searchPath);
