/*
 * Hashes an open file block by block and accepts the result as unchanged only if its facts and
 * byte count agree with those taken before.
 */
#include "sync/held_contents.h"

#include <optional>

#include "util/xxh3_stream64.h"

namespace sync {

HeldContents read_held_contents(HANDLE file, const HandleFacts& before, CopyBuffer& buffer) {
    HeldContents read;
    LARGE_INTEGER start{};
    // The handle may stand anywhere after earlier use; without the rewind the hash could miss
    // leading bytes.
    if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) {
        read.code = GetLastError();
        return read;
    }
    unsigned char* const block = buffer.data();
    xxh3::Stream64 hash;
    uint64_t bytes = 0;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, block, static_cast<DWORD>(CopyBuffer::kBytes), &got, nullptr)) {
            read.code = GetLastError();
            return read;
        }
        // A successful read of zero bytes marks the end.
        if (got == 0)
            break;
        hash.update(block, got);
        bytes += got;
    }
    const std::optional<HandleFacts> after = handle_facts(file, read.code);
    if (!after)
        return read;
    read.unchanged = unchanged(before, *after) && bytes == before.size;
    read.hash = hash.digest();
    return read;
}

}  // namespace sync
