#include "util/allocation_account.h"

#include <windows.h>

#include <cstdlib>
#include <atomic>
#include <new>

// The C runtime's own allocator, past the hooks (the link wraps malloc and
// free, see allocation_hooks.cpp).
// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" void* __real_malloc(size_t bytes);
extern "C" void __real_free(void* block);
// NOLINTEND(bugprone-reserved-identifier)

namespace {

// The thread's account lives in a slot of the system's thread-local storage:
// the compiler's thread_local allocates on a thread's first use, which would
// come back into the hooks. Made once, on first use; not with
// std::call_once, which sets thread_local state of its own on every call
// (through the emulated thread-local storage, at a cost each time an
// allowance becomes current or stops being so).
std::atomic<DWORD> accountSlot{TLS_OUT_OF_INDEXES};
// Threads that have an account now. While none has, an allocation reads no
// slot at all.
std::atomic<int> threadsWithAccount{0};
std::atomic<uint64_t> bytesWhileAccountsAreCurrent{0};

DWORD slot() {
    DWORD index = accountSlot.load(std::memory_order_acquire);
    if (index != TLS_OUT_OF_INDEXES)
        return index;
    const DWORD made = TlsAlloc();
    // Without a slot no account can be kept apart from another thread's:
    // nothing could be bounded.
    if (made == TLS_OUT_OF_INDEXES)
        std::abort();
    // Another thread may have made one first: its slot is the one.
    if (!accountSlot.compare_exchange_strong(index, made, std::memory_order_acq_rel)) {
        TlsFree(made);
        return index;
    }
    return made;
}

}  // namespace

AllocationAccount* AllocationAccount::create(uint64_t limit) {
    void* place = __real_malloc(sizeof(AllocationAccount));
    if (place == nullptr)
        throw std::bad_alloc();
    return new (place) AllocationAccount(limit);
}

bool AllocationAccount::take(uint64_t bytes) {
    const uint64_t refuseAt = refuseAt_.load(std::memory_order_relaxed);
    if (refuseAt != 0 && counted_.fetch_add(1, std::memory_order_relaxed) + 1 == refuseAt) {
        refused_.store(true, std::memory_order_relaxed);
        return false;
    }
    uint64_t used = inUse_.load(std::memory_order_relaxed);
    do {
        if (bytes > limit_ - used) {
            refused_.store(true, std::memory_order_relaxed);
            return false;
        }
    } while (!inUse_.compare_exchange_weak(used, used + bytes, std::memory_order_relaxed));
    taken_.fetch_add(bytes, std::memory_order_relaxed);
    uint64_t highest = peak_.load(std::memory_order_relaxed);
    while (used + bytes > highest && !peak_.compare_exchange_weak(highest, used + bytes, std::memory_order_relaxed)) {
    }
    return true;
}

bool AllocationAccount::chargeBlock(uint64_t bytes) {
    if (!take(bytes))
        return false;
    references_.fetch_add(1, std::memory_order_relaxed);
    return true;
}

void AllocationAccount::creditBlock(uint64_t bytes) {
    inUse_.fetch_sub(bytes, std::memory_order_relaxed);
    release();
}

bool AllocationAccount::chargeMore(uint64_t bytes) {
    return take(bytes);
}

void AllocationAccount::creditSome(uint64_t bytes) {
    inUse_.fetch_sub(bytes, std::memory_order_relaxed);
}

void AllocationAccount::refuseAllocationNumber(uint64_t ordinal) {
    counted_.store(0, std::memory_order_relaxed);
    refuseAt_.store(ordinal, std::memory_order_relaxed);
}

void AllocationAccount::release() {
    if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        this->~AllocationAccount();
        __real_free(this);
    }
}

namespace {

// What the slot holds while UnchargedAllocations lasts: no account, and
// not counted as an allocation outside one either.
AllocationAccount* const kUncharged = reinterpret_cast<AllocationAccount*>(alignof(AllocationAccount));

// The slot's value; TlsGetValue clears the last error, which the caller of
// an allocation may be about to read.
AllocationAccount* slotValue() {
    const DWORD lastError = GetLastError();
    void* account = TlsGetValue(accountSlot.load(std::memory_order_relaxed));
    SetLastError(lastError);
    return static_cast<AllocationAccount*>(account);
}

}  // namespace

AllocationAccount* currentAllocationAccount() {
    if (threadsWithAccount.load(std::memory_order_acquire) == 0)
        return nullptr;
    AllocationAccount* account = slotValue();
    return account == kUncharged ? nullptr : account;
}

AllocationAccount* replaceCurrentAllocationAccount(AllocationAccount* account) {
    const DWORD index = slot();
    auto* before = static_cast<AllocationAccount*>(TlsGetValue(index));
    if (before != nullptr)
        threadsWithAccount.fetch_sub(1, std::memory_order_release);
    TlsSetValue(index, account);
    if (account != nullptr)
        threadsWithAccount.fetch_add(1, std::memory_order_release);
    return before;
}

UnchargedAllocations::UnchargedAllocations() : suspended_(currentAllocationAccount()) {
    // The slot alone changes: the count of threads with an account is left,
    // since this one has its account back shortly.
    if (suspended_ != nullptr)
        TlsSetValue(accountSlot.load(std::memory_order_relaxed), kUncharged);
}

UnchargedAllocations::~UnchargedAllocations() {
    if (suspended_ != nullptr) {
        const DWORD lastError = GetLastError();
        TlsSetValue(accountSlot.load(std::memory_order_relaxed), suspended_);
        SetLastError(lastError);
    }
}

uint64_t bytesAllocatedWhileAnyAccountIsCurrent() {
    return bytesWhileAccountsAreCurrent.load(std::memory_order_relaxed);
}

void countAllocationWhileAccountsAreCurrent(uint64_t bytes) {
    if (threadsWithAccount.load(std::memory_order_acquire) != 0 && slotValue() != kUncharged)
        bytesWhileAccountsAreCurrent.fetch_add(bytes, std::memory_order_relaxed);
}
