/*
 * Sorts a path into new, hash cache or foreign by ever closer looks: the attributes, then the
 * first 16 bytes, and only behind an SQLite header the identity check of the hash cache. The first
 * look that can decide ends the check, and a failure to look or read counts as foreign.
 */
#include "bench/cache_file_check.h"

#include <windows.h>

#include <array>
#include <cstring>

#include <fmt/format.h>

#include "bgd/hash_cache_identity.h"
#include "util/kernel_handle.h"
#include "util/win_error.h"

namespace bench {
namespace {

// "SQLite format 3" and its terminating zero byte.
constexpr char kSqliteHeader[] = "SQLite format 3";
// The array's size includes the terminating zero: 15 characters and 1 make 16 bytes.
constexpr DWORD kSqliteHeaderBytes = sizeof(kSqliteHeader);

CacheFileCheck foreign(std::string reason) {
    return {CacheFileKind::Foreign, std::move(reason)};
}

}  // namespace

CacheFileCheck classify_cache_file(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        // Only these two errors mean that nothing is there; after another one, such as a denied
        // access, a file may well exist.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return {CacheFileKind::New, {}};
        return foreign(fmt::format("it cannot be looked at ({})", WinError::fromCode(error).text));
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return foreign("it is a folder");
    std::array<char, kSqliteHeaderBytes> start{};
    DWORD got = 0;
    {
        const FileHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file || !ReadFile(file.get(), start.data(), kSqliteHeaderBytes, &got, nullptr))
            return foreign(fmt::format("it cannot be read ({})", WinError::fromLastError().text));
    }
    // Reading an empty file succeeds with 0 bytes; 1 to 15 bytes fall to the length test below.
    if (got == 0)
        return {CacheFileKind::New, {}};
    if (got != kSqliteHeaderBytes || std::memcmp(start.data(), kSqliteHeader, kSqliteHeaderBytes) != 0)
        return foreign("it is not an SQLite database");
    const HashCacheIdentification identification = identify_hash_cache_file(path.wstring());
    if (identification.identity == HashCacheIdentity::HashCache)
        return {CacheFileKind::HashCache, {}};
    return foreign(identification.reason);
}

}  // namespace bench
