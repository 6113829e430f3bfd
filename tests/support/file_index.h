#pragma once
// The file index of what a path names, to tell two names of one file.
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "util/kernel_handle.h"

namespace testing_support {

// The file index of what `path` opens as the system opens it, a folder as
// well as a file; none when it opens nothing.
inline std::optional<uint64_t> index_opened(const std::wstring& path) {
    const FileHandle opened(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!opened || !GetFileInformationByHandle(opened.get(), &info))
        return std::nullopt;
    return static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
}

// 0 when the path cannot be opened.
inline uint64_t file_index_of(const std::filesystem::path& path) {
    return index_opened(path.wstring()).value_or(0);
}

}  // namespace testing_support
