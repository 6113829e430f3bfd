#pragma once
// The owner of an open registry key: null when empty, RegCloseKey.
#include <windows.h>

#include "util/unique_handle.h"

struct RegistryKeyTraits {
    using Handle = HKEY;
    static Handle invalid() noexcept { return nullptr; }
    static bool close(Handle key) noexcept { return RegCloseKey(key) == ERROR_SUCCESS; }
};

using RegistryKey = UniqueHandle<RegistryKeyTraits>;
