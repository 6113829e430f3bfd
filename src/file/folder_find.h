#pragma once
// A folder's entries listed through a handle of the folder, as the folder
// scan reads them: what a search gives, and each entry's file index and
// change time with it, which tell a file from another put under its name
// with the same size and time.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "file/find_file.h"
#include "util/kernel_handle.h"

class FolderFind final : public IFindFile {
public:
    // Lists `folder` (ending in a separator; the "\\?\" form included).
    // None when it cannot be opened or its listing with file indexes cannot
    // be read (some shares keep none): the caller searches instead, which
    // gives what it can and its own error. A listing that fails later
    // throws a WindowsError naming the folder in its plain form.
    static std::unique_ptr<FolderFind> open(const std::wstring& folder, const TIME_ZONE_INFORMATION& zone);

    bool isValid() const override { return current_ != nullptr; }
    bool next() override;
    FFPtr entry() const override;

private:
    FolderFind(std::wstring folder, FileHandle handle, const TIME_ZONE_INFORMATION& zone);
    // Reads the next block of the listing; false at its end. Throws a
    // WindowsError naming the folder when the listing fails.
    bool readBlock();

    std::wstring folder_;
    FileHandle handle_;
    TIME_ZONE_INFORMATION zone_;
    std::vector<ULONGLONG> block_;  // entries are 8-byte aligned
    bool restart_ = true;
    const void* current_ = nullptr;  // the entry in block_, or null at the end
};

// The opener of one scan: a listing with file indexes where the search is a
// whole folder ("folder\*") and the file system gives them, else a search;
// the time zone read once, now, for every enumeration it opens.
FindFileOpener makeScanFindFileOpener();
