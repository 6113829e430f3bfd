#pragma once
// What the allocations of one piece of work may take in all, kept where
// memory is taken. While a MemoryAllowanceScope lasts on a thread, every
// allocation made on that thread (malloc and the rest, operator new in every
// form, by the program or any library linked into it) is charged to the
// allowance, and one past what is left is not made: malloc gives null, new
// throws std::bad_alloc. A charged block stays charged until it is freed, on
// whatever thread, also after the allowance itself is gone.
#include <cstdint>

class AllocationAccount;

class MemoryAllowance {
public:
    // An allowance that refuses nothing and only counts.
    static constexpr uint64_t kUncounted = UINT64_MAX;

    explicit MemoryAllowance(uint64_t bytes);
    ~MemoryAllowance();
    MemoryAllowance(const MemoryAllowance&) = delete;
    MemoryAllowance& operator=(const MemoryAllowance&) = delete;

    uint64_t limit() const;
    // Bytes of the charged blocks not freed yet, with their headers.
    uint64_t inUse() const;
    // The most they took at once.
    uint64_t peak() const;
    // Everything charged, freed or not.
    uint64_t taken() const;
    // An allocation was refused: the work met the allowance.
    bool refused() const;

    // Refuses the allocation of that number (from 1, counted from now on: a
    // new block or one grown in place) whatever is left, and no other past
    // what the limit refuses; 0 refuses none. How a test makes a piece of
    // work meet a refusal at each of its allocations in turn.
    void refuseAllocationNumber(uint64_t ordinal);

private:
    friend class MemoryAllowanceScope;
    AllocationAccount* account_;
};

// Makes an allowance the calling thread's while it lasts; the one before, if
// any, is the thread's again afterwards.
class MemoryAllowanceScope {
public:
    explicit MemoryAllowanceScope(MemoryAllowance& allowance);
    ~MemoryAllowanceScope();
    MemoryAllowanceScope(const MemoryAllowanceScope&) = delete;
    MemoryAllowanceScope& operator=(const MemoryAllowanceScope&) = delete;

private:
    AllocationAccount* before_;
};

// Bytes taken by every allocation on any thread while some thread had an
// allowance current. Beside an allowance's taken(), it shows whether
// anything was allocated outside the allowance meanwhile, as another thread
// of a library would.
uint64_t bytesAllocatedWhileAllowancesAreCurrent();
