#include "file/folder_find.h"

#include <winternl.h>

#include <string_view>

#include "file/long_path.h"
#include "util/str.h"
#include "util/windows_error.h"

extern "C" NTSTATUS NTAPI NtQueryDirectoryFile(HANDLE file, HANDLE event, PVOID apcRoutine, PVOID apcContext,
                                               PIO_STATUS_BLOCK status, PVOID information, ULONG length,
                                               FILE_INFORMATION_CLASS informationClass, BOOLEAN singleEntry,
                                               PUNICODE_STRING fileName, BOOLEAN restartScan);
extern "C" ULONG NTAPI RtlNtStatusToDosError(NTSTATUS status);

namespace {

// The listing is read in blocks of this size, as a search with many
// entries per call reads it.
constexpr size_t kFindBlockBytes = size_t{64} * 1024;
constexpr NTSTATUS kFindNoMoreFiles = static_cast<NTSTATUS>(0x80000006);
constexpr NTSTATUS kFindNoSuchFile = static_cast<NTSTATUS>(0xC000000F);
// A search of a whole folder; the folder keeps its separator ("C:\\*" lists
// "C:\\", never the drive's current folder "C:").
constexpr std::wstring_view kWholeFolder = L"\\*";
constexpr DWORD kListAccess = FILE_LIST_DIRECTORY | SYNCHRONIZE;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

const FILE_ID_BOTH_DIR_INFORMATION& listed(const void* entry) {
    return *static_cast<const FILE_ID_BOTH_DIR_INFORMATION*>(entry);
}

FILETIME fileTime(LARGE_INTEGER value) {
    return FILETIME{value.LowPart, static_cast<DWORD>(value.HighPart)};
}

}  // namespace

FolderFind::FolderFind(std::wstring folder, FileHandle handle, const TIME_ZONE_INFORMATION& zone)
    : folder_(std::move(folder)),
      handle_(std::move(handle)),
      zone_(zone),
      block_(kFindBlockBytes / sizeof(ULONGLONG)) {}

std::unique_ptr<FolderFind> FolderFind::open(const std::wstring& folder, const TIME_ZONE_INFORMATION& zone) {
    FileHandle handle(CreateFileW(folder.c_str(), kListAccess, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    // A folder that cannot be opened or listed so is left to the search,
    // which lists what it can and says why in its own words (a missing
    // folder, a file, no access, a share that keeps no file indexes).
    if (!handle)
        return nullptr;
    std::unique_ptr<FolderFind> find(new FolderFind(folder, std::move(handle), zone));
    try {
        find->readBlock();
    } catch (const WindowsError&) {
        return nullptr;
    }
    return find;
}

bool FolderFind::readBlock() {
    IO_STATUS_BLOCK io{};
    const NTSTATUS status =
        NtQueryDirectoryFile(handle_.get(), nullptr, nullptr, nullptr, &io, block_.data(),
                             static_cast<ULONG>(block_.size() * sizeof(ULONGLONG)), FileIdBothDirectoryInformation,
                             FALSE, nullptr, restart_ ? TRUE : FALSE);
    restart_ = false;
    current_ = nullptr;
    if (status == kFindNoMoreFiles || status == kFindNoSuchFile)
        return false;
    if (!NT_SUCCESS(status))
        throw WindowsError::fromWin32(RtlNtStatusToDosError(status), str::to_utf8(toPlainPath(folder_)));
    current_ = block_.data();
    return true;
}

bool FolderFind::next() {
    if (current_ == nullptr)
        return false;
    if (const ULONG offset = listed(current_).NextEntryOffset; offset != 0) {
        current_ = static_cast<const unsigned char*>(current_) + offset;
        return true;
    }
    return readBlock();
}

FFPtr FolderFind::entry() const {
    if (current_ == nullptr)
        return nullptr;
    const FILE_ID_BOTH_DIR_INFORMATION& info = listed(current_);
    const std::wstring_view name(info.FileName, info.FileNameLength / sizeof(WCHAR));
    // A reparse point's tag stands where extended attributes' size would.
    FFPtr entry = makeListedEntry(info.FileAttributes, fileTime(info.CreationTime), fileTime(info.LastWriteTime),
                                  static_cast<uint64_t>(info.EndOfFile.QuadPart), name, info.EaSize, zone_);
    entry->fileIndex = static_cast<uint64_t>(info.FileId.QuadPart);
    entry->changeTime = static_cast<uint64_t>(info.ChangeTime.QuadPart);
    if (entry->isSymbolicLink() && !entry->isFolder())
        describeLinkedFile(joinPath(folder_, L"*"), *entry);
    return entry;
}

FindFileOpener makeScanFindFileOpener() {
    return [zone = currentTimeZone()](const std::wstring& searchPath) -> std::unique_ptr<IFindFile> {
        if (searchPath.ends_with(kWholeFolder)) {
            if (std::unique_ptr<FolderFind> listing =
                    FolderFind::open(searchPath.substr(0, searchPath.size() - 1), zone))
                return listing;
        }
        return std::make_unique<FindFile>(searchPath, zone);
    };
}
