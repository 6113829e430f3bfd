/*
 * Turns Windows directory searches into shared entries with local date words, a UTC write time
 * and, for a file's symbolic link, a description taken from its target text. The constructor
 * already fetches the first match, so a caller reads the current entry before advancing. A failed
 * find call ends the enumeration, quietly when nothing is left and by throwing otherwise. Building
 * an entry needs no search object, so another kind of listing can share it.
 */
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
    // Once the search has ended, further calls stop here without asking Windows again.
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
    // A whole-folder search is reported by its folder, so C:\data\* becomes C:\data; any other
    // search path is named in full.
    const std::filesystem::path context = searched.filename() == L"*" ? searched.parent_path() : searched;
    throw WindowsError::fromWin32(error, str::path_to_utf8(context));
}

FFPtr makeListedEntry(uint32_t attributes, FILETIME creation, FILETIME lastWrite, uint64_t size, std::wstring_view name,
                      uint32_t reparseTag, const TIME_ZONE_INFORMATION& zone) {
    FILETIME written = lastWrite;
    if (written.dwLowDateTime == 0 && written.dwHighDateTime == 0)
        written = creation;
    SYSTEMTIME utc;
    SYSTEMTIME local;
    if (!FileTimeToSystemTime(&written, &utc) || !SystemTimeToTzSpecificLocalTime(&zone, &utc, &local))
        throw WindowsError::fromLastError();
    // The view need not end in a null character, but the entry's constructor takes a C string.
    const std::wstring ownName(name);
    // The 32-bit size keeps only the low half: 4294967301 bytes give 5 there, while the 64-bit
    // size stays exact.
    auto entry = std::make_shared<FF>(attributes, packTimeWord(local.wHour, local.wMinute, local.wSecond),
                                      packDateWord(local.wYear, local.wMonth, local.wDay),
                                      static_cast<int32_t>(static_cast<uint32_t>(size)), ownName.c_str(), size,
                                      static_cast<uint64_t>(written.dwHighDateTime) << 32 | written.dwLowDateTime);
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        entry->reparseTag = reparseTag;
    return entry;
}

FFPtr FindFile::entry() const {
    if (!valid_)
        return nullptr;
    const uint64_t size = static_cast<uint64_t>(data_.nFileSizeHigh) << 32 | data_.nFileSizeLow;
    // The search gives a reparse point's tag in its first reserved field.
    FFPtr entry = makeListedEntry(data_.dwFileAttributes, data_.ftCreationTime, data_.ftLastWriteTime, size,
                                  data_.cFileName, data_.dwReserved0, zone_);
    if (entry->isSymbolicLink() && !entry->isFolder())
        describeLinkedFile(searchPath_, *entry);
    return entry;
}

void describeLinkedFile(const std::wstring& searchPath, FF& entry) {
    // The search path may end in a pattern, so the link's own path is built from the folder and
    // the entry's name: D:\a\* with x gives D:\a\x.
    const std::wstring folder = std::filesystem::path(searchPath).parent_path().native();
    if (const std::optional<std::wstring> target = readSymbolicLinkTarget(folder + L'\\' + entry.name))
        describeSymbolicLink(entry, symbolicLinkContent(*target));
}

std::unique_ptr<IFindFile> makeFindFile(const std::wstring& searchPath) {
    return std::make_unique<FindFile>(searchPath);
}
