#include "file/find_file.h"

#include <filesystem>

#include "file/long_path.h"
#include "file/symbolic_link.h"
#include "util/str.h"
#include "util/win_error.h"
#include "util/windows_error.h"

TIME_ZONE_INFORMATION currentTimeZone() {
    TIME_ZONE_INFORMATION zone;
    if (GetTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID)
        throw WindowsError::fromLastError();
    return zone;
}

FindFile::FindFile(std::wstring searchPath) : FindFile(std::move(searchPath), currentTimeZone()) {}

FindFile::FindFile(std::wstring searchPath, const TIME_ZONE_INFORMATION& zone)
    : searchPath_(std::move(searchPath)), zone_(zone) {
    // No short names and many entries per call: the cheapest search Windows
    // offers for listing folders.
    handle_.reset(FindFirstFileExW(searchPath_.c_str(), FindExInfoBasic, &data_, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH));
    if (handle_)
        valid_ = 1;
    else
        handleError(GetLastError());
}

bool FindFile::next() {
    if (!handle_ || !valid_)
        return false;
    if (FindNextFileW(handle_.get(), &data_))
        return true;
    return handleError(GetLastError());
}

// A failed call never leaves a current entry behind, even without an error
// code: the enumeration would otherwise report the same entry again forever.
bool FindFile::handleError(DWORD error) {
    valid_ = 0;
    if (error == 0 || error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES)
        return false;
    // Messages name the folder as the user knows it, without the "\\?\" form.
    const std::filesystem::path searched(toPlainPath(searchPath_));
    const std::filesystem::path context = searched.filename() == L"*" ? searched.parent_path() : searched;
    throw WindowsError::fromWin32(error, str::path_to_utf8(context));
}

FFPtr FindFile::entry() const {
    if (!valid_)
        return nullptr;
    FILETIME written = data_.ftLastWriteTime;
    if (written.dwLowDateTime == 0 && written.dwHighDateTime == 0)
        written = data_.ftCreationTime;
    SYSTEMTIME utc;
    SYSTEMTIME local;
    if (!FileTimeToSystemTime(&written, &utc) || !SystemTimeToTzSpecificLocalTime(&zone_, &utc, &local))
        throw WindowsError::fromLastError();
    const uint64_t size = static_cast<uint64_t>(data_.nFileSizeHigh) << 32 | data_.nFileSizeLow;
    auto entry = std::make_shared<FF>(data_.dwFileAttributes, packTimeWord(local.wHour, local.wMinute, local.wSecond),
                                      packDateWord(local.wYear, local.wMonth, local.wDay),
                                      static_cast<int32_t>(data_.nFileSizeLow), data_.cFileName, size,
                                      static_cast<uint64_t>(written.dwHighDateTime) << 32 | written.dwLowDateTime);
    // The search gives a reparse point's tag in its first reserved field.
    if ((data_.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        entry->reparseTag = data_.dwReserved0;
    if (entry->isSymbolicLink() && !entry->isFolder())
        describeLinkedFile(*entry);
    return entry;
}

// A file's symbolic link is compared by its target text, as an archive's
// link member is; one that cannot be read keeps the size the search gave.
void FindFile::describeLinkedFile(FF& entry) const {
    const std::wstring folder = std::filesystem::path(searchPath_).parent_path().native();
    if (const std::optional<std::wstring> target = readSymbolicLinkTarget(folder + L'\\' + entry.name))
        describeSymbolicLink(entry, symbolicLinkContent(*target));
}

std::unique_ptr<IFindFile> makeFindFile(const std::wstring& searchPath) {
    return std::make_unique<FindFile>(searchPath);
}

FindFileOpener makeScanFindFileOpener() {
    return [zone = currentTimeZone()](const std::wstring& searchPath) -> std::unique_ptr<IFindFile> {
        return std::make_unique<FindFile>(searchPath, zone);
    };
}
