/*
 * Ties an allocation account to the lifetime of an allowance, and makes it the thread's current
 * one for the lifetime of a scope.
 */
#include "util/memory_allowance.h"

#include "util/allocation_account.h"

MemoryAllowance::MemoryAllowance(uint64_t bytes) : account_(AllocationAccount::create(bytes)) {}

MemoryAllowance::~MemoryAllowance() {
    // Released, not deleted: blocks still charged may be freed after this.
    account_->release();
}

uint64_t MemoryAllowance::limit() const {
    return account_->limit();
}

uint64_t MemoryAllowance::inUse() const {
    return account_->inUse();
}

uint64_t MemoryAllowance::peak() const {
    return account_->peak();
}

uint64_t MemoryAllowance::taken() const {
    return account_->taken();
}

bool MemoryAllowance::refused() const {
    return account_->refused();
}

void MemoryAllowance::refuseAllocationNumber(uint64_t ordinal) {
    account_->refuseAllocationNumber(ordinal);
}

MemoryAllowanceScope::MemoryAllowanceScope(MemoryAllowance& allowance)
    : before_(replaceCurrentAllocationAccount(allowance.account_)) {}

MemoryAllowanceScope::~MemoryAllowanceScope() {
    // Nested scopes must end in reverse order, on the thread that began them, or the wrong account
    // is put back.
    replaceCurrentAllocationAccount(before_);
}

uint64_t bytesAllocatedWhileAllowancesAreCurrent() {
    return bytesAllocatedWhileAnyAccountIsCurrent();
}
