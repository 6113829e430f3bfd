/*
 * Copies an open source into a newly created file in one pass, hashing the same blocks it writes.
 * copy_to_part makes the part first, loops over read, write and hash through the caller's buffer,
 * then reads the source's facts again and lets unchanged compare them with those taken before.
 * Only then does the part get its write time and go to the caller, still open. A failure once the
 * part exists goes through discard_part first.
 */
#include "sync/part_copy.h"

#include <windows.h>

#include <memory>

#include "file/handle_changes.h"
#include "file/handle_facts.h"
#include "file/open_below.h"
#include "util/write_all.h"
#include "util/xxh3_stream64.h"

namespace sync {

namespace {

constexpr uint32_t kPartAccess = GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;
// No one else opens the part while it is written.
constexpr uint32_t kPartShare = 0;

bool set_write_time(HANDLE file, uint64_t writeTime) {
    FILE_BASIC_INFO basic{};  // zero: that time or the attributes stay as they are
    basic.LastWriteTime.QuadPart = static_cast<LONGLONG>(writeTime);
    return SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic) != FALSE;
}

PartCopy failure(CopyResult result, uint32_t code) {
    PartCopy copy;
    copy.result = result;
    copy.code = code;
    return copy;
}

}  // namespace

unsigned char* CopyBuffer::data() {
    if (!block_)
        block_ = std::make_unique_for_overwrite<unsigned char[]>(kBytes);
    return block_.get();
}

void discard_part(FileHandle& part) {
    if (!part)
        return;
    // The mark is set through the open handle, so it has to come before the reset that closes it.
    mark_for_deletion(part.get());
    part.reset();
}

bool unchanged(const HandleFacts& before, const HandleFacts& after) {
    return after.size == before.size && after.writeTime == before.writeTime && after.changeTime == before.changeTime;
}

PartCopy copy_to_part(HANDLE source, const HandleFacts& before, HANDLE folder, std::wstring_view partName,
                      CopyBuffer& buffer, const std::function<void()>& started) {
    uint32_t code = 0;
    // The part's name is the program's own, unlike any other: looked up as
    // spelt, Wine need not read the whole folder to make it.
    BelowOpen made = open_below(folder, partName, kPartAccess, kPartShare, BelowDisposition::Create, BelowKind::File,
                                BelowMatch::AsSpelt);
    if (!made.handle)
        return failure(CopyResult::TargetFailed, made.error);
    PartCopy copy;
    copy.part = std::move(made.handle);
    copy.sourceAttributes = before.attributes;
    if (started)
        started();
    unsigned char* const block = buffer.data();
    xxh3::Stream64 hash;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(source, block, static_cast<DWORD>(CopyBuffer::kBytes), &got, nullptr)) {
            // Taken before discard_part, whose own system calls can overwrite the thread's last
            // error.
            const uint32_t error = GetLastError();
            discard_part(copy.part);
            return failure(CopyResult::SourceFailed, error);
        }
        if (got == 0)
            break;
        if (const uint32_t error = write_all(copy.part.get(), block, got); error != ERROR_SUCCESS) {
            discard_part(copy.part);
            return failure(CopyResult::TargetFailed, error);
        }
        // Reached only when write_all reported success, so the hash and the count cover the same
        // bytes.
        hash.update(block, got);
        copy.bytes += got;
    }
    const std::optional<HandleFacts> after = handle_facts(source, code);
    if (!after) {
        discard_part(copy.part);
        return failure(CopyResult::SourceFailed, code);
    }
    // The count also catches a read that ended early: with before.size at 10, a copy of 9 bytes is
    // refused even if the facts agree.
    if (!unchanged(before, *after) || copy.bytes != before.size) {
        discard_part(copy.part);
        return failure(CopyResult::SourceChanged, ERROR_SUCCESS);
    }
    // Set after the last write, since a later write would move the time again.
    if (!set_write_time(copy.part.get(), before.writeTime)) {
        const uint32_t error = GetLastError();
        discard_part(copy.part);
        return failure(CopyResult::TargetFailed, error);
    }
    copy.hash = hash.digest();
    copy.writeTime = before.writeTime;
    copy.result = CopyResult::Written;
    return copy;
}

}  // namespace sync
