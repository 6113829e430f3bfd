#pragma once
// The account of a memory allowance as the allocation hooks keep it: the
// bytes its blocks take now, at most and in all, and a count of references,
// one for its owner and one for each block charged to it, so that a block
// freed on any thread, after the owner is gone, still gives its bytes back to
// the account it was taken from. The account is made with the C runtime's
// own allocator, past the hooks.
#include <atomic>
#include <cstdint>

class AllocationAccount {
public:
    // With one reference, the owner's.
    static AllocationAccount* create(uint64_t limit);

    // Takes the bytes of a new block and a reference for it; false, taking
    // nothing, when they are more than is left (the account then says it
    // refused).
    bool chargeBlock(uint64_t bytes);
    // Gives back a freed block's bytes and drops its reference.
    void creditBlock(uint64_t bytes);
    // A block that grows or shrinks where it is: its bytes only.
    bool chargeMore(uint64_t bytes);
    void creditSome(uint64_t bytes);
    // The owner's reference; the account goes with the last one.
    void release();

    // Refuses the allocation of that number, counted from 1 from now on
    // (a new block or a block grown), whatever is left; 0 refuses none.
    void refuseAllocationNumber(uint64_t ordinal);

    uint64_t limit() const { return limit_; }
    uint64_t inUse() const { return inUse_.load(std::memory_order_relaxed); }
    uint64_t peak() const { return peak_.load(std::memory_order_relaxed); }
    uint64_t taken() const { return taken_.load(std::memory_order_relaxed); }
    bool refused() const { return refused_.load(std::memory_order_relaxed); }

private:
    explicit AllocationAccount(uint64_t limit) : limit_(limit) {}
    bool take(uint64_t bytes);

    const uint64_t limit_;
    std::atomic<uint64_t> inUse_{0};
    std::atomic<uint64_t> peak_{0};
    std::atomic<uint64_t> taken_{0};
    std::atomic<uint64_t> references_{1};
    std::atomic<bool> refused_{false};
    // The allocation to refuse, and those counted towards it.
    std::atomic<uint64_t> refuseAt_{0};
    std::atomic<uint64_t> counted_{0};
};

// The account the calling thread's allocations are charged to; null while
// none is. Keeps the thread's last error: it is read inside every allocation.
AllocationAccount* currentAllocationAccount();
// Makes `account` (or none) the calling thread's and gives back the one it
// replaces.
AllocationAccount* replaceCurrentAllocationAccount(AllocationAccount* account);

// While one lasts, the thread's allocations are charged to no account: what
// the runtime makes for the thread's whole life or for an exception in flight
// is not the work's, and must not fail for it.
class UnchargedAllocations {
public:
    UnchargedAllocations();
    ~UnchargedAllocations();
    UnchargedAllocations(const UnchargedAllocations&) = delete;
    UnchargedAllocations& operator=(const UnchargedAllocations&) = delete;

private:
    AllocationAccount* suspended_;
};

// Bytes asked for by every allocation on any thread while some thread had an
// account: what the accounts charged, plus whatever another thread took
// meanwhile outside them.
uint64_t bytesAllocatedWhileAnyAccountIsCurrent();
// Counted by the hooks for each allocation made while any account is.
void countAllocationWhileAccountsAreCurrent(uint64_t bytes);
