#pragma once
// One file copied into a new file (the part) inside a checked folder, read
// through a handle that lets others read only, so that no writer gets in
// where the system honours it. The source's size, last-write and change times
// are read on that handle before and after the copy: a source that changed
// meanwhile (through a writer the system did not keep out) gives no part. The
// change time tells a writer that set the last-write time back afterwards.
#include <cstdint>
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "file/handle_facts.h"
#include "util/kernel_handle.h"

namespace sync {

enum class CopyResult : uint8_t {
    Written,        // the part holds the source's bytes and last-write time
    SourceChanged,  // the source changed while it was read; no part
    SourceFailed,   // reading the source failed; no part
    TargetFailed,   // making or writing the part failed; no part
};

struct PartCopy {
    CopyResult result = CopyResult::TargetFailed;
    uint32_t code = 0;  // the Windows error of a failure
    // When written: the part, open with DELETE and attribute access.
    FileHandle part;
    uint64_t bytes = 0;      // the bytes written
    uint64_t hash = 0;       // XXH3-64 of the bytes written
    uint64_t writeTime = 0;  // the source's last-write time, which the part was given
    uint32_t sourceAttributes = 0;
};

// The block a copy reads into and writes from, kept for all the copies of a
// run: fresh memory of that size for each copy costs more than the copy of a
// small file itself (every page of it is faulted in).
class CopyBuffer {
public:
    static constexpr size_t kBytes = 1u << 20;

    // The block, made on first use; not cleared.
    unsigned char* data();

private:
    std::unique_ptr<unsigned char[]> block_;
};

// Copies the file open as `source` (read access), whose facts read on that
// handle before any byte of it are `before`, to a new file `partName` inside
// the folder open as `folder`, through `buffer`. `started`, when set, is
// called once the part is made, before the first byte is read.
PartCopy copy_to_part(HANDLE source, const HandleFacts& before, HANDLE folder, std::wstring_view partName,
                      CopyBuffer& buffer, const std::function<void()>& started);

// True when the facts of a file read twice show no change between: the same
// size, last-write and change times.
bool unchanged(const HandleFacts& before, const HandleFacts& after);

// Deletes a part that is not wanted: marked for deletion, then closed.
void discard_part(FileHandle& part);

// The access and sharing a copy opens its source with: reading, and others
// may only read meanwhile.
inline constexpr uint32_t kCopySourceAccess = GENERIC_READ;
inline constexpr uint32_t kCopySourceShare = FILE_SHARE_READ;

}  // namespace sync
