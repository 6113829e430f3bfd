/*
 * Reads a folder in blocks and hands its entries to a callback as they are found. The outer loop
 * fetches blocks until the system reports no more, the inner one walks the entries within a block.
 * A false result may come after some entries were already handed over.
 */
#include "file/folder_listing.h"

#include <winternl.h>

#include <memory>

#include "file/open_below.h"
#include "util/kernel_handle.h"

extern "C" NTSTATUS NTAPI NtQueryDirectoryFile(HANDLE file, HANDLE event, PVOID apcRoutine, PVOID apcContext,
                                               PIO_STATUS_BLOCK status, PVOID information, ULONG length,
                                               FILE_INFORMATION_CLASS informationClass, BOOLEAN singleEntry,
                                               PUNICODE_STRING fileName, BOOLEAN restartScan);

namespace {

// The listing is read in pieces of this size.
constexpr ULONG kListingBlockBytes = 64 * 1024;
constexpr NTSTATUS kStatusNoMoreFiles = static_cast<NTSTATUS>(0x80000006);

}  // namespace

bool list_folder(HANDLE folder, size_t limit,
                 const std::function<void(std::wstring_view name, const ListedEntry& entry)>& each) {
    uint32_t error = 0;
    const FileHandle listing = reopen_folder(folder, error);
    if (!listing)
        return false;
    const auto block = std::make_unique<unsigned char[]>(kListingBlockBytes);
    size_t count = 0;
    BOOLEAN restart = TRUE;
    for (;;) {
        IO_STATUS_BLOCK status{};
        const NTSTATUS outcome =
            NtQueryDirectoryFile(listing.get(), nullptr, nullptr, nullptr, &status, block.get(), kListingBlockBytes,
                                 FileIdBothDirectoryInformation, FALSE, nullptr, restart);
        // This status also fails NT_SUCCESS, so it must be tested first, or a complete listing
        // would count as failed.
        if (outcome == kStatusNoMoreFiles)
            return true;
        if (!NT_SUCCESS(outcome))
            return false;
        // Later calls must go on from where the last one stopped; a restart each time would read
        // the first block again.
        restart = FALSE;
        size_t offset = 0;
        for (;;) {
            const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFORMATION*>(block.get() + offset);
            // The length is in bytes: 10 make five characters. The view points into the block,
            // which the next query overwrites, so a callback must copy a name it keeps.
            const std::wstring_view name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..") {
                // With a limit of 2, the third entry ends the listing before the callback sees it.
                if (++count > limit)
                    return false;
                each(name, ListedEntry{static_cast<uint64_t>(entry->FileId.QuadPart),
                                       (entry->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0});
            }
            if (entry->NextEntryOffset == 0)
                break;
            offset += entry->NextEntryOffset;
        }
    }
}
