/*
 * Hashes a file in one pass over a single handle: open, stamp, read, stamp again, and hash if both
 * stamps agree and the byte count matches. Failures along the way return a default ContentHash,
 * and `stamp` is written just before success.
 */
#include "file/small_file_hash.h"

#include <exception>
#include <memory>
#include <optional>

#include "file/long_path.h"
#include "util/kernel_handle.h"
#include "util/xxh3.h"

namespace {

FileHandle openForHashing(const std::wstring& path) {
    std::wstring extended;
    try {
        extended = toExtendedLengthPath(path);
    } catch (const std::exception&) {
        // A path that cannot be converted becomes an empty handle, so the caller handles it like a
        // failed open.
        return FileHandle();
    }
    return FileHandle(CreateFileW(extended.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

}  // namespace

ContentHash hashSmallFile(const std::wstring& path, std::atomic<uint64_t>* byteCounter, FileStamp* stamp,
                          const FileStampReader& stampReader) {
    const FileHandle file = openForHashing(path);
    if (!file)
        return {};
    const std::optional<FileStamp> opened = stampReader(file.get());
    if (!opened || opened->size > kSmallFileHashLimit)
        return {};
    // A buffer of the call's own: a thread_local object with a destructor
    // corrupts the heap when a short-lived thread ends under this toolchain's
    // thread runtime, and the hashing threads come and go with comparisons.
    const std::unique_ptr<char[]> owned(new char[static_cast<size_t>(opened->size)]);
    char* buffer = owned.get();
    uint64_t total = 0;
    while (total < opened->size) {
        DWORD got = 0;
        // The size was checked against kSmallFileHashLimit, so the remainder fits a DWORD.
        const DWORD ask = static_cast<DWORD>(opened->size - total);
        if (!ReadFile(file.get(), buffer + total, ask, &got, nullptr))
            return {};
        // The file ended early: with 1000 bytes stamped and 600 read, the size test below rejects
        // the result.
        if (got == 0)
            break;
        total += got;
    }
    const std::optional<FileStamp> after = stampReader(file.get());
    // Counted before the checks, so bytes of a discarded read count too.
    if (byteCounter != nullptr)
        byteCounter->fetch_add(total, std::memory_order_relaxed);
    if (!after || *after != *opened || total != opened->size)
        return {};
    if (stamp != nullptr)
        *stamp = *opened;
    return ContentHash{xxh3::hash64(buffer, static_cast<size_t>(total)), 1};
}
