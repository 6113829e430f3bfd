/*
 * Lets other threads reach a table's rows only while the row they mean is still there. Reads,
 * writes, renewal and closing take one mutex, so a flag change is either finished before the rows
 * are replaced or refused afterwards.
 */
#include "compare/row_key.h"

#include <functional>

#include "compare/diff_table.h"

uint64_t RowGate::generation() const {
    std::lock_guard lock(mutex_);
    return generation_;
}

bool RowGate::changeFlags(uint64_t generation, int32_t index, uint32_t clear, uint32_t set) {
    std::lock_guard lock(mutex_);
    // The null test comes first, as rowCount needs a live table. The lock is held until the flags
    // are changed.
    if (table_ == nullptr || generation != generation_ || index < 0 || index >= table_->rowCount())
        return false;
    table_->rows[static_cast<size_t>(index)].changeFlags(clear, set);
    return true;
}

std::optional<uint32_t> RowGate::flags(uint64_t generation, int32_t index) const {
    std::lock_guard lock(mutex_);
    if (table_ == nullptr || generation != generation_ || index < 0 || index >= table_->rowCount())
        return std::nullopt;
    return table_->rows[static_cast<size_t>(index)].loadFlags();
}

void RowGate::renew() {
    std::lock_guard lock(mutex_);
    ++generation_;
}

void RowGate::close() {
    std::lock_guard lock(mutex_);
    table_ = nullptr;
    ++generation_;
}

// Mixes the same three fields that equality compares, so equal keys hash alike.
size_t RowKeyHash::operator()(const RowKey& key) const noexcept {
    size_t hash = std::hash<const void*>()(key.gate.get());
    hash = hash * 31 + std::hash<uint64_t>()(key.generation);
    return hash * 31 + std::hash<int32_t>()(key.index);
}

const std::shared_ptr<RowGate>& RowGateHolder::gateFor(DiffTable& table) {
    // The gate is made on first request; until then no key exists and renewing or closing does
    // nothing.
    if (!gate_)
        gate_ = std::make_shared<RowGate>(table);
    return gate_;
}

void RowGateHolder::renew() noexcept {
    if (gate_)
        gate_->renew();
}

void RowGateHolder::close() noexcept {
    if (gate_)
        gate_->close();
}
