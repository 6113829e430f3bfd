// Every allocation of the program and of the libraries linked into it comes
// here: the link wraps malloc, calloc, realloc and free (-Wl,--wrap, see
// src/CMakeLists.txt), which every static library calls by those names, and
// this file replaces the global operator new and delete in all their forms.
// What the runtime allocates for a thread's thread_local storage (on first
// use, for the thread's life) and for an exception being thrown is made
// uncharged, also wrapped: it is not the work's, and an exception thrown
// because the work met its allowance must still be made. So are the working
// buffers of MinGW's formatted input, which does not check them.
// A block made while the thread has an allocation account (see
// memory_allowance.h) is charged to it and remembers it, so that freeing it
// on any thread gives its bytes back; one past what the account has left is
// not made. Such a block also comes zeroed: what a decoder never wrote is the
// same in every run, never what the memory held before.
//
// Each block carries a header before the address handed out: the account
// (none for most blocks) and a check word worked out from the address and the
// account. A block the C runtime made by itself (what _strdup or _wgetcwd
// return, freed with free) has no such header; its check fails and it goes
// back to the runtime as it came.
#include <malloc.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "util/allocation_account.h"

// The names the linker's --wrap gives the wrapped functions and the originals.
// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" {
void* __real_malloc(size_t bytes);
void* __real_calloc(size_t count, size_t bytes);
void* __real_realloc(void* block, size_t bytes);
void __real_free(void* block);
}
// NOLINTEND(bugprone-reserved-identifier)

namespace {

// What the C runtime's malloc aligns every block to on x64; the headers keep
// it.
constexpr size_t kRuntimeAlignment = 16;

// Directly before every block: the check word and the account, whose lowest
// bit says that the longer header below is there too.
struct NearHeader {
    uint64_t check;
    uintptr_t tag;
};
// Before that, for a charged block or one aligned past the runtime's: the
// bytes it was charged (the whole block with its headers) and how far it
// lies past what the runtime allocated.
struct FarHeader {
    uint64_t charged;
    uint64_t offset;
};
static_assert(sizeof(NearHeader) == kRuntimeAlignment && sizeof(FarHeader) == kRuntimeAlignment);

constexpr uintptr_t kHasFarHeader = 1;
constexpr size_t kNearOnly = sizeof(NearHeader);
constexpr size_t kBothHeaders = sizeof(NearHeader) + sizeof(FarHeader);
// Odd constants that spread every bit of the address and the tag over the
// check word, so that the bytes before a block the runtime made match it by
// chance once in 2^64.
constexpr uint64_t kAddressMix = 0x9E3779B97F4A7C15;
constexpr uint64_t kTagMix = 0xC2B2AE3D27D4EB4F;
constexpr uint64_t kCheckSeed = 0x5851F42D4C957F2D;

uint64_t checkWord(const void* block, uintptr_t tag) {
    return (reinterpret_cast<uintptr_t>(block) * kAddressMix) ^ (tag * kTagMix) ^ kCheckSeed;
}

NearHeader* nearHeaderOf(void* block) {
    return static_cast<NearHeader*>(block) - 1;
}

FarHeader* farHeaderOf(void* block) {
    return reinterpret_cast<FarHeader*>(nearHeaderOf(block)) - 1;
}

bool madeHere(void* block) {
    const NearHeader* near = nearHeaderOf(block);
    return near->check == checkWord(block, near->tag);
}

AllocationAccount* accountOf(const NearHeader* near) {
    return reinterpret_cast<AllocationAccount*>(near->tag & ~kHasFarHeader);
}

void* stamp(void* block, uintptr_t tag) {
    NearHeader* near = nearHeaderOf(block);
    near->tag = tag;
    near->check = checkWord(block, tag);
    return block;
}

void* allocate(size_t bytes, size_t alignment, bool zeroed) {
    AllocationAccount* account = currentAllocationAccount();
    const size_t padding = alignment > kRuntimeAlignment ? alignment : 0;
    const size_t headers = account != nullptr || padding != 0 ? kBothHeaders : kNearOnly;
    if (bytes > SIZE_MAX - headers - padding)
        return nullptr;
    const size_t whole = bytes + headers + padding;
    if (account != nullptr && !account->chargeBlock(whole))
        return nullptr;
    void* raw = zeroed || account != nullptr ? __real_calloc(1, whole) : __real_malloc(whole);
    if (raw == nullptr) {
        if (account != nullptr)
            account->creditBlock(whole);
        return nullptr;
    }
    countAllocationWhileAccountsAreCurrent(whole);
    uintptr_t block = reinterpret_cast<uintptr_t>(raw) + headers;
    if (padding != 0)
        block = (block + alignment - 1) & ~(uintptr_t{alignment} - 1);
    void* placed = reinterpret_cast<void*>(block);
    if (headers == kNearOnly)
        return stamp(placed, 0);
    *farHeaderOf(placed) = FarHeader{whole, block - reinterpret_cast<uintptr_t>(raw)};
    return stamp(placed, reinterpret_cast<uintptr_t>(account) | kHasFarHeader);
}

void release(void* block) {
    if (block == nullptr)
        return;
    if (!madeHere(block)) {
        __real_free(block);
        return;
    }
    NearHeader* near = nearHeaderOf(block);
    near->check = 0;
    if ((near->tag & kHasFarHeader) == 0) {
        __real_free(near);
        return;
    }
    const FarHeader far = *farHeaderOf(block);
    AllocationAccount* account = accountOf(near);
    __real_free(static_cast<char*>(block) - far.offset);
    if (account != nullptr)
        account->creditBlock(far.charged);
}

// The bytes a block of this file can hold.
size_t usableBytes(void* block) {
    const NearHeader* near = nearHeaderOf(block);
    if ((near->tag & kHasFarHeader) == 0)
        return _msize(nearHeaderOf(block)) - kNearOnly;
    const FarHeader* far = farHeaderOf(block);
    return static_cast<size_t>(far->charged - far->offset);
}

// A new block of the thread's kind with the old one's bytes.
void* moved(void* block, size_t bytes) {
    void* to = allocate(bytes, kRuntimeAlignment, false);
    if (to == nullptr)
        return nullptr;
    std::memcpy(to, block, std::min(bytes, usableBytes(block)));
    release(block);
    return to;
}

// A charged block grows or shrinks where the runtime can keep it, within its
// own account; what it grows by comes zeroed, as the block did.
void* resizedInItsAccount(void* block, size_t bytes) {
    NearHeader* near = nearHeaderOf(block);
    AllocationAccount* account = accountOf(near);
    const FarHeader far = *farHeaderOf(block);
    if (bytes > SIZE_MAX - kBothHeaders)
        return nullptr;
    const uint64_t whole = bytes + kBothHeaders;
    const size_t before = static_cast<size_t>(far.charged - kBothHeaders);
    if (whole > far.charged && !account->chargeMore(whole - far.charged))
        return nullptr;
    near->check = 0;
    void* raw = __real_realloc(farHeaderOf(block), whole);
    if (raw == nullptr) {
        stamp(block, near->tag);
        if (whole > far.charged)
            account->creditSome(whole - far.charged);
        return nullptr;
    }
    if (whole < far.charged)
        account->creditSome(far.charged - whole);
    else
        countAllocationWhileAccountsAreCurrent(whole - far.charged);
    void* resized = static_cast<char*>(raw) + kBothHeaders;
    if (bytes > before)
        std::memset(static_cast<char*>(resized) + before, 0, bytes - before);
    *farHeaderOf(resized) = FarHeader{whole, kBothHeaders};
    return stamp(resized, reinterpret_cast<uintptr_t>(account) | kHasFarHeader);
}

void* resize(void* block, size_t bytes) {
    if (block == nullptr)
        return allocate(bytes, kRuntimeAlignment, false);
    if (bytes == 0) {
        release(block);
        return nullptr;
    }
    if (!madeHere(block))
        return __real_realloc(block, bytes);
    NearHeader* near = nearHeaderOf(block);
    if ((near->tag & kHasFarHeader) == 0) {
        // A block made outside any account and grown inside one moves into it.
        if (currentAllocationAccount() != nullptr)
            return moved(block, bytes);
        if (bytes > SIZE_MAX - kNearOnly)
            return nullptr;
        near->check = 0;
        void* raw = __real_realloc(near, bytes + kNearOnly);
        if (raw == nullptr) {
            stamp(block, near->tag);
            return nullptr;
        }
        countAllocationWhileAccountsAreCurrent(bytes + kNearOnly);
        return stamp(static_cast<NearHeader*>(raw) + 1, 0);
    }
    if (accountOf(near) == nullptr || farHeaderOf(block)->offset != kBothHeaders)
        return moved(block, bytes);
    return resizedInItsAccount(block, bytes);
}

// As operator new must: the new-handler is asked until it gives up.
void* allocateOrThrow(size_t bytes, size_t alignment) {
    for (;;) {
        if (void* block = allocate(std::max<size_t>(bytes, 1), alignment, false))
            return block;
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr)
            throw std::bad_alloc();
        handler();
    }
}

// The same without an exception of its own: the first one a thread throws
// makes the runtime's per-thread storage for exceptions, which would be
// charged to whatever allowance is current and outlive it.
void* allocateOrNull(size_t bytes, size_t alignment) noexcept {
    for (;;) {
        if (void* block = allocate(std::max<size_t>(bytes, 1), alignment, false))
            return block;
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr)
            return nullptr;
        try {
            handler();
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
}

size_t alignmentOf(std::align_val_t alignment) {
    return std::max(static_cast<size_t>(alignment), kRuntimeAlignment);
}

}  // namespace

// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" {

// The runtime's own allocations for a thread's thread_local storage and for
// exceptions in flight: wrapped too, to be made uncharged.
void* __real___emutls_get_address(void* object);
void* __real___cxa_allocate_exception(size_t bytes) noexcept;
void* __real___cxa_allocate_dependent_exception() noexcept;
int __real___mingw_vsscanf(const char* text, const char* format, va_list arguments);

void* __wrap___emutls_get_address(void* object) {
    const UnchargedAllocations uncharged;
    return __real___emutls_get_address(object);
}

void* __wrap___cxa_allocate_exception(size_t bytes) noexcept {
    const UnchargedAllocations uncharged;
    return __real___cxa_allocate_exception(bytes);
}

void* __wrap___cxa_allocate_dependent_exception() noexcept {
    const UnchargedAllocations uncharged;
    return __real___cxa_allocate_dependent_exception();
}

// MinGW's formatted input makes working buffers of its own, and writes
// through one it was refused: they are made uncharged too.
int __wrap___mingw_vsscanf(const char* text, const char* format, va_list arguments) {
    const UnchargedAllocations uncharged;
    return __real___mingw_vsscanf(text, format, arguments);
}

void* __wrap_malloc(size_t bytes) {
    return allocate(bytes, kRuntimeAlignment, false);
}

void* __wrap_calloc(size_t count, size_t bytes) {
    if (bytes != 0 && count > SIZE_MAX / bytes)
        return nullptr;
    return allocate(count * bytes, kRuntimeAlignment, true);
}

void* __wrap_realloc(void* block, size_t bytes) {
    return resize(block, bytes);
}

void __wrap_free(void* block) {
    release(block);
}

}  // extern "C"
// NOLINTEND(bugprone-reserved-identifier)

void* operator new(size_t bytes) {
    return allocateOrThrow(bytes, kRuntimeAlignment);
}

void* operator new[](size_t bytes) {
    return allocateOrThrow(bytes, kRuntimeAlignment);
}

void* operator new(size_t bytes, const std::nothrow_t&) noexcept {
    return allocateOrNull(bytes, kRuntimeAlignment);
}

void* operator new[](size_t bytes, const std::nothrow_t&) noexcept {
    return allocateOrNull(bytes, kRuntimeAlignment);
}

void* operator new(size_t bytes, std::align_val_t alignment) {
    return allocateOrThrow(bytes, alignmentOf(alignment));
}

void* operator new[](size_t bytes, std::align_val_t alignment) {
    return allocateOrThrow(bytes, alignmentOf(alignment));
}

void* operator new(size_t bytes, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocateOrNull(bytes, alignmentOf(alignment));
}

void* operator new[](size_t bytes, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocateOrNull(bytes, alignmentOf(alignment));
}

void operator delete(void* block) noexcept {
    release(block);
}

void operator delete[](void* block) noexcept {
    release(block);
}

void operator delete(void* block, size_t) noexcept {
    release(block);
}

void operator delete[](void* block, size_t) noexcept {
    release(block);
}

void operator delete(void* block, const std::nothrow_t&) noexcept {
    release(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept {
    release(block);
}

void operator delete(void* block, std::align_val_t) noexcept {
    release(block);
}

void operator delete[](void* block, std::align_val_t) noexcept {
    release(block);
}

void operator delete(void* block, size_t, std::align_val_t) noexcept {
    release(block);
}

void operator delete[](void* block, size_t, std::align_val_t) noexcept {
    release(block);
}

void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    release(block);
}

void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    release(block);
}
