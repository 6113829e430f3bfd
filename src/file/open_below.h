#pragma once
// Opening a name inside a folder through the folder's handle rather than by a
// path. A path is looked up again at every use, so a folder on it may have
// been replaced by a link since it was checked; a handle stays on the folder
// that was checked.
#include <cstdint>
#include <string_view>

#include "util/kernel_handle.h"

enum class BelowDisposition : uint8_t {
    Open,          // the name must exist
    Create,        // the name must not exist
    OpenOrCreate,  // either
};

enum class BelowKind : uint8_t {
    Any,
    File,    // fails on a folder
    Folder,  // fails on a file
};

enum class BelowMatch : uint8_t {
    IgnoringCase,  // as Windows finds names
    // The name exactly as spelt. Windows still ignores case (its object
    // manager does for every file name); Wine then looks the name up directly
    // instead of reading the whole folder when it is absent, which a name the
    // program made itself, or one it must find gone, never needs.
    AsSpelt,
};

struct BelowOpen {
    FileHandle handle;
    uint32_t error = 0;  // Windows error code when there is no handle
    // True when the name is there but deleted once its last handle closes;
    // the error is then ERROR_ACCESS_DENIED.
    bool deletePending = false;
    // True when the open made the file or folder.
    bool created = false;
};

// Opens `name` (one element, no separator) inside `folder` with `access`
// (plus SYNCHRONIZE) and `share`, for synchronous use. A link, junction or
// other reparse point is opened as itself, not followed, where the file system
// knows them. A file the call creates has normal attributes.
BelowOpen open_below(HANDLE folder, std::wstring_view name, uint32_t access, uint32_t share,
                     BelowDisposition disposition, BelowKind kind, BelowMatch match = BelowMatch::IgnoringCase);

// A second handle of the folder open as `folder`, with list access and a
// listing of its own (a listing's name filter stays with its handle); empty
// with `error` set.
FileHandle reopen_folder(HANDLE folder, uint32_t& error);
