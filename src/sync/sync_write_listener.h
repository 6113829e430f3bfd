#pragma once
// What a synchronisation run tells about each file it changed in the target,
// once the change stands: whoever remembers facts about files by their path
// (the hash cache) must not go on believing what was true before.
#include <cstdint>
#include <optional>
#include <string>

namespace sync {

class SyncWriteListener {
public:
    virtual ~SyncWriteListener() = default;

    // `path` now holds a whole new file of `size` bytes, last written at
    // `writeTime` (FILETIME); `hash` is the content hash of what was written
    // when the run knows it.
    virtual void fileWritten(const std::wstring& path, uint64_t size, uint64_t writeTime,
                             std::optional<uint64_t> hash) = 0;
    // The file at `from` now lies at `to`, its contents unchanged.
    virtual void fileRenamed(const std::wstring& from, const std::wstring& to) = 0;
    // Nothing lies at `path` any more (a file, or a folder with what it held).
    virtual void fileRemoved(const std::wstring& path) = 0;
    // The run read all of `path`, `size` bytes last written at `writeTime`,
    // and found that `hash`; it changed nothing there (another program did:
    // a hash remembered for that size and time is no longer the file's).
    virtual void fileRead(const std::wstring& path, uint64_t size, uint64_t writeTime, uint64_t hash) = 0;
};

}  // namespace sync
