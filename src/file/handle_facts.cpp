#include "file/handle_facts.h"

#include <array>
#include <string_view>
#include <vector>

#include <winternl.h>

#include "file/folder_listing.h"
#include "file/long_path.h"
#include "file/object_path.h"
#include "file/open_below.h"
#include "util/kernel_handle.h"
#include "util/str.h"

extern "C" NTSTATUS NTAPI NtQueryFullAttributesFile(POBJECT_ATTRIBUTES attributes,
                                                    PFILE_NETWORK_OPEN_INFORMATION information);
extern "C" NTSTATUS NTAPI NtQueryDirectoryFile(HANDLE file, HANDLE event, PVOID apcRoutine, PVOID apcContext,
                                               PIO_STATUS_BLOCK status, PVOID information, ULONG length,
                                               FILE_INFORMATION_CLASS informationClass, BOOLEAN singleEntry,
                                               PUNICODE_STRING fileName, BOOLEAN restartScan);

namespace {

// The listing of a folder is read in pieces of this size; the first piece
// holds "." and ".." and, in a folder with any entry, at least one more.
constexpr size_t kEmptinessBlockBytes = 4096;
// One entry of a listing with a name of the longest length a name may have.
constexpr size_t kOneEntryBytes = sizeof(FILE_ID_BOTH_DIR_INFORMATION) + 256 * sizeof(wchar_t);
constexpr DWORD kFinalPathForm = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
// The most entries read to find a name the name filter missed.
constexpr size_t kListedAsEntryLimit = 1 << 20;
// The extended-length prefix and the system's own name of the same place.
constexpr std::wstring_view kObjectForm = L"\\??\\";

// A name without the dots and spaces that end it.
std::wstring_view without_name_end(std::wstring_view name) {
    const size_t end = name.find_last_not_of(L". ");
    return end == std::wstring_view::npos ? name : name.substr(0, end + 1);
}

void trim_separators(std::wstring_view& path) {
    while (!path.empty() && path.back() == L'\\')
        path.remove_suffix(1);
}

std::wstring_view first_element(std::wstring_view path) {
    return path.substr(0, path.find(L'\\'));
}

void drop_first_element(std::wstring_view& path) {
    const size_t separator = path.find(L'\\');
    path = separator == std::wstring_view::npos ? std::wstring_view() : path.substr(separator + 1);
}

}  // namespace

std::optional<HandleFacts> handle_facts(HANDLE handle, uint32_t& error) {
    FILE_BASIC_INFO basic{};
    FILE_STANDARD_INFO standard{};
    if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) ||
        !GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard)) {
        error = GetLastError();
        return std::nullopt;
    }
    // The file system's internal information is the index and nothing else.
    IO_STATUS_BLOCK status{};
    LARGE_INTEGER index{};
    const NTSTATUS outcome = NtQueryInformationFile(handle, &status, &index, sizeof index, FileInternalInformation);
    if (!NT_SUCCESS(outcome)) {
        error = RtlNtStatusToDosError(outcome);
        return std::nullopt;
    }
    error = ERROR_SUCCESS;
    HandleFacts facts;
    facts.attributes = basic.FileAttributes;
    facts.size = static_cast<uint64_t>(standard.EndOfFile.QuadPart);
    facts.writeTime = static_cast<uint64_t>(basic.LastWriteTime.QuadPart);
    facts.changeTime = static_cast<uint64_t>(basic.ChangeTime.QuadPart);
    facts.fileIndex = static_cast<uint64_t>(index.QuadPart);
    facts.links = standard.NumberOfLinks;
    return facts;
}

std::wstring final_path_of(HANDLE handle, uint32_t& error) {
    std::wstring path(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), kFinalPathForm);
    // A longer path: the call answers the size it needs, its end included.
    if (length >= path.size()) {
        path.assign(length, L'\0');
        length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), kFinalPathForm);
    }
    if (length != 0 && length < path.size()) {
        error = ERROR_SUCCESS;
        path.resize(length);
        return path;
    }
    error = length == 0 ? GetLastError() : ERROR_INSUFFICIENT_BUFFER;
    // Wine's call gives up on a path past MAX_PATH, whatever the buffer
    // (ERROR_MORE_DATA): the object manager still names the object.
    uint32_t objectError = 0;
    std::wstring named = object_path_of(handle, objectError);
    if (!named.empty())
        error = ERROR_SUCCESS;
    return named;
}

bool same_final_name(std::wstring_view a, std::wstring_view b) {
    return str::equals_as_file_names(without_name_end(a), without_name_end(b));
}

bool same_final_path(std::wstring_view a, std::wstring_view b) {
    trim_separators(a);
    trim_separators(b);
    while (!a.empty() || !b.empty()) {
        if (a.empty() || b.empty() || !same_final_name(first_element(a), first_element(b)))
            return false;
        drop_first_element(a);
        drop_first_element(b);
    }
    return true;
}

bool final_path_within(const std::wstring& path, const std::wstring& root) {
    std::wstring_view base(root);
    trim_separators(base);
    if (base.empty())
        return false;
    std::wstring_view rest(path);
    while (!base.empty()) {
        if (rest.empty() || !same_final_name(first_element(base), first_element(rest)))
            return false;
        drop_first_element(base);
        drop_first_element(rest);
    }
    return true;
}

std::wstring final_path_below(std::wstring_view rootFinal, std::wstring_view relative) {
    while (!rootFinal.empty() && rootFinal.back() == L'\\')
        rootFinal.remove_suffix(1);
    std::wstring path(rootFinal);
    if (relative.empty())
        return path;
    path.push_back(L'\\');
    for (const wchar_t c : relative)
        path.push_back(c == L'/' ? L'\\' : c);
    return path;
}

FinalPlace final_place(HANDLE handle, std::wstring_view folderFinal, HANDLE folder, std::wstring_view name,
                       uint32_t& error, std::wstring* finalPath) {
    std::wstring read;
    std::wstring& path = finalPath != nullptr ? *finalPath : read;
    path = final_path_of(handle, error);
    if (path.empty())
        return FinalPlace::Unknown;
    const std::wstring_view found(path);
    const size_t separator = found.find_last_of(L'\\');
    if (separator == std::wstring_view::npos || !same_final_path(found.substr(0, separator), folderFinal))
        return FinalPlace::Elsewhere;
    const std::wstring_view finalName = found.substr(separator + 1);
    if (finalName == name)
        return FinalPlace::Own;
    if (!same_final_name(finalName, name))
        return FinalPlace::Elsewhere;
    if (folder == nullptr)
        return FinalPlace::Own;
    // Spelt otherwise, the name may be a link beside the file it leads to:
    // on a file system that tells case apart, the listing shows a second
    // entry of the name in another case; where the final path leaves out the
    // dots and spaces that end a name, a second entry of the name without
    // them, with one index for both (Wine lists a link with its target's).
    size_t spellings = 0;
    uint64_t ownIndex = 0;
    std::vector<uint64_t> otherEnds;
    const bool whole =
        list_folder(folder, kListedAsEntryLimit, [&](std::wstring_view listed, const ListedEntry& entry) {
            if (str::equals_as_file_names(listed, name)) {
                ++spellings;
                ownIndex = entry.index;
            } else if (same_final_name(listed, name)) {
                otherEnds.push_back(entry.index);
            }
        });
    if (!whole) {
        error = ERROR_CANT_RESOLVE_FILENAME;
        return FinalPlace::Unknown;
    }
    if (spellings != 1)
        return FinalPlace::Elsewhere;
    // Where the listing gives no index, any such entry may be the link.
    for (const uint64_t other : otherEnds) {
        if (other == 0 || ownIndex == 0 || other == ownIndex)
            return FinalPlace::Elsewhere;
    }
    return FinalPlace::Own;
}

bool folder_handle_empty(HANDLE folder, uint32_t& error) {
    alignas(8) std::array<unsigned char, kEmptinessBlockBytes> block;
    FILE_INFO_BY_HANDLE_CLASS piece = FileIdBothDirectoryRestartInfo;
    for (;;) {
        if (!GetFileInformationByHandleEx(folder, piece, block.data(), static_cast<DWORD>(block.size()))) {
            error = GetLastError();
            if (error != ERROR_NO_MORE_FILES)
                return false;
            error = ERROR_SUCCESS;
            return true;
        }
        piece = FileIdBothDirectoryInfo;
        size_t offset = 0;
        for (;;) {
            const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(block.data() + offset);
            const std::wstring_view name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..") {
                error = ERROR_DIR_NOT_EMPTY;
                return false;
            }
            if (entry->NextEntryOffset == 0)
                break;
            offset += entry->NextEntryOffset;
        }
    }
}

bool path_opens(const std::wstring& extendedPath, const HandleFacts& object) {
    const FileHandle opened(CreateFileW(extendedPath.c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!opened)
        return false;
    uint32_t error = 0;
    const std::optional<HandleFacts> facts = handle_facts(opened.get(), error);
    return facts && facts->sameObject(object);
}

bool path_opens_folder(const std::wstring& extendedPath, HANDLE folder) {
    const FileHandle opened(CreateFileW(extendedPath.c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION found{};
    BY_HANDLE_FILE_INFORMATION held{};
    return opened && GetFileInformationByHandle(opened.get(), &found) && GetFileInformationByHandle(folder, &held) &&
           found.dwVolumeSerialNumber == held.dwVolumeSerialNumber && found.nFileIndexHigh == held.nFileIndexHigh &&
           found.nFileIndexLow == held.nFileIndexLow;
}

bool path_shows(const std::wstring& extendedPath, const HandleFacts& object) {
    if (!extendedPath.starts_with(kExtendedPathPrefix))
        return path_opens(extendedPath, object);
    std::wstring objectPath(kObjectForm);
    objectPath.append(extendedPath, kExtendedPathPrefix.size());
    if (objectPath.size() * sizeof(wchar_t) > UINT16_MAX)
        return path_opens(extendedPath, object);
    UNICODE_STRING name;
    name.Buffer = objectPath.data();
    name.Length = name.MaximumLength = static_cast<USHORT>(objectPath.size() * sizeof(wchar_t));
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
    FILE_NETWORK_OPEN_INFORMATION found{};
    if (!NT_SUCCESS(NtQueryFullAttributesFile(&attributes, &found)))
        return false;
    const bool folder = (found.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return folder == object.folder() && (folder || static_cast<uint64_t>(found.EndOfFile.QuadPart) == object.size) &&
           static_cast<uint64_t>(found.LastWriteTime.QuadPart) == object.writeTime &&
           static_cast<uint64_t>(found.ChangeTime.QuadPart) == object.changeTime;
}

bool listed_as(HANDLE folder, std::wstring_view name, const HandleFacts& object) {
    if (name.empty() || name.size() * sizeof(wchar_t) > UINT16_MAX)
        return false;
    uint32_t error = 0;
    const FileHandle listing = reopen_folder(folder, error);
    if (!listing)
        return false;
    alignas(8) std::array<unsigned char, kOneEntryBytes> entry;
    UNICODE_STRING filter;
    filter.Buffer = const_cast<wchar_t*>(name.data());
    filter.Length = filter.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    IO_STATUS_BLOCK status{};
    const NTSTATUS outcome =
        NtQueryDirectoryFile(listing.get(), nullptr, nullptr, nullptr, &status, entry.data(),
                             static_cast<ULONG>(entry.size()), FileIdBothDirectoryInformation, TRUE, &filter, TRUE);
    if (NT_SUCCESS(outcome)) {
        const auto* found = reinterpret_cast<const FILE_ID_BOTH_DIR_INFORMATION*>(entry.data());
        if ((found->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
            return false;
        // Some file systems (FAT) list no index.
        const uint64_t index = static_cast<uint64_t>(found->FileId.QuadPart);
        if (index == 0 || index == object.fileIndex)
            return true;
    }
    // Where the name filter finds no entry of that object, the whole listing
    // decides: a filter that missed an entry spelt in another case must not
    // refuse a sound step (a case-only rename was refused so, once, under
    // Wine on a busy machine).
    bool listed = false;
    list_folder(folder, kListedAsEntryLimit, [&](std::wstring_view listedName, const ListedEntry& listedEntry) {
        if (!listed && str::equals_as_file_names(listedName, name))
            listed = !listedEntry.link && (listedEntry.index == 0 || listedEntry.index == object.fileIndex);
    });
    return listed;
}
