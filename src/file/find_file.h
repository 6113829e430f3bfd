#pragma once
// Folder enumeration: one directory entry after the other, each delivered as
// a shared FF with its time stamp in local time.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>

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
    void describeLinkedFile(FF& entry) const;

    FindHandle handle_;
    WIN32_FIND_DATAW data_{};
    uint8_t valid_ = 0;
    std::wstring searchPath_;
    TIME_ZONE_INFORMATION zone_;
};

using FindFileOpener = std::function<std::unique_ptr<IFindFile>(const std::wstring& searchPath)>;

// The opener the folder items hand to the scan; reads the time zone for each
// enumeration.
std::unique_ptr<IFindFile> makeFindFile(const std::wstring& searchPath);
// The same with the zone read once, now, for every enumeration it opens: the
// opener of one scan.
FindFileOpener makeScanFindFileOpener();
