#include "bench/cache_file_check.h"

#include <windows.h>

#include <array>
#include <cstring>

#include "util/kernel_handle.h"

namespace bench {
namespace {

// "SQLite format 3" and its terminating zero byte.
constexpr char kSqliteHeader[] = "SQLite format 3";
constexpr DWORD kSqliteHeaderBytes = sizeof(kSqliteHeader);

}  // namespace

CacheFileKind classify_cache_file(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? CacheFileKind::New
                                                                               : CacheFileKind::Foreign;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return CacheFileKind::Foreign;
    const FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return CacheFileKind::Foreign;
    std::array<char, kSqliteHeaderBytes> start{};
    DWORD got = 0;
    if (!ReadFile(file.get(), start.data(), kSqliteHeaderBytes, &got, nullptr))
        return CacheFileKind::Foreign;
    if (got == 0)
        return CacheFileKind::New;
    if (got == kSqliteHeaderBytes && std::memcmp(start.data(), kSqliteHeader, kSqliteHeaderBytes) == 0)
        return CacheFileKind::Database;
    return CacheFileKind::Foreign;
}

}  // namespace bench
