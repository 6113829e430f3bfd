#pragma once
// Renaming and deleting the object open as a handle. The change reaches the
// object that was opened and checked, not whatever a path leads to when the
// change is made.
#include <cstdint>
#include <string_view>

#include <windows.h>

// Gives the object open as `object` (opened with DELETE access) the name
// `name` inside the folder open as `folder`; `replace` lets it take the place
// of a file of that name. 0 or the Windows error code.
uint32_t rename_into(HANDLE object, HANDLE folder, std::wstring_view name, bool replace);

// Marks the object open as `object` (opened with DELETE access) for deletion:
// it goes once its last handle is closed. A folder must be empty. 0 or the
// Windows error code.
uint32_t mark_for_deletion(HANDLE object);
