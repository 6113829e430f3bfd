/*
 * Opens files and folders relative to a folder's handle, which NtCreateFile takes as the root of
 * the name, so the folder's own path is not looked up again. Both functions turn a failing status
 * into a Windows error code and give a successful handle to a FileHandle, which owns it from then
 * on.
 */
#include "file/open_below.h"

#include <windows.h>
#include <winternl.h>

namespace {

// Options of every open: synchronous I/O, links opened as themselves, and
// folders opened whatever their access lists say to a backup operator.
constexpr ULONG kCommonOptions = FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT;

constexpr NTSTATUS kStatusDeletePending = static_cast<NTSTATUS>(0xC0000056);

ULONG disposition_of(BelowDisposition disposition) {
    switch (disposition) {
    case BelowDisposition::Open: return FILE_OPEN;
    case BelowDisposition::Create: return FILE_CREATE;
    case BelowDisposition::OpenOrCreate: return FILE_OPEN_IF;
    }
    // A value outside the enum opens only what exists and creates nothing.
    return FILE_OPEN;
}

ULONG kind_options(BelowKind kind) {
    switch (kind) {
    case BelowKind::Any: return 0;
    case BelowKind::File: return FILE_NON_DIRECTORY_FILE;
    case BelowKind::Folder: return FILE_DIRECTORY_FILE;
    }
    return 0;
}

}  // namespace

FileHandle reopen_folder(HANDLE folder, uint32_t& error) {
    // An empty name opens the root folder itself again.
    UNICODE_STRING noName{};
    OBJECT_ATTRIBUTES object;
    InitializeObjectAttributes(&object, &noName, 0, folder, nullptr);
    IO_STATUS_BLOCK status{};
    HANDLE opened = nullptr;
    // A new open rather than a duplicated handle, which would share the listing's position with
    // the original. SYNCHRONIZE is required by the synchronous option.
    const NTSTATUS outcome = NtCreateFile(&opened, FILE_LIST_DIRECTORY | SYNCHRONIZE, &object, &status, nullptr, 0,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
                                          kCommonOptions | FILE_DIRECTORY_FILE, nullptr, 0);
    if (!NT_SUCCESS(outcome)) {
        error = RtlNtStatusToDosError(outcome);
        return {};
    }
    error = ERROR_SUCCESS;
    return FileHandle(opened);
}

BelowOpen open_below(HANDLE folder, std::wstring_view name, uint32_t access, uint32_t share,
                     BelowDisposition disposition, BelowKind kind, BelowMatch match) {
    BelowOpen result;
    // UNICODE_STRING counts bytes in 16 bits: 32767 characters make 65534 bytes and fit, while
    // 32768 would make 65536, which the cast below would cut to 0.
    if (name.empty() || name.size() * sizeof(wchar_t) > UINT16_MAX) {
        result.error = ERROR_INVALID_NAME;
        return result;
    }
    UNICODE_STRING objectName;
    // The name needs no terminating null, as its length is given; the view's characters must last
    // until the call returns.
    objectName.Buffer = const_cast<wchar_t*>(name.data());
    objectName.Length = objectName.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    OBJECT_ATTRIBUTES object;
    InitializeObjectAttributes(&object, &objectName, match == BelowMatch::IgnoringCase ? OBJ_CASE_INSENSITIVE : 0,
                               folder, nullptr);
    IO_STATUS_BLOCK status{};
    HANDLE opened = nullptr;
    const NTSTATUS outcome =
        NtCreateFile(&opened, access | SYNCHRONIZE, &object, &status, nullptr, FILE_ATTRIBUTE_NORMAL, share,
                     disposition_of(disposition), kCommonOptions | kind_options(kind), nullptr, 0);
    if (!NT_SUCCESS(outcome)) {
        result.error = RtlNtStatusToDosError(outcome);
        // Taken from the raw status, because the translated code, ERROR_ACCESS_DENIED, is also
        // what other refusals give.
        result.deletePending = outcome == kStatusDeletePending;
        return result;
    }
    result.handle.reset(opened);
    // Tells a file just made from one already there, which success alone does not show with
    // OpenOrCreate.
    result.created = status.Information == FILE_CREATED;
    return result;
}
