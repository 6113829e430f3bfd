#pragma once
// Background workers name a table row by a key instead of its address: the
// table's gate, the generation of its rows when the key was made, and the
// row's index. The table renews the generation before its rows are replaced
// or reordered and closes the gate when it goes away, so a result that
// arrives late is dropped instead of landing on another pair or in freed
// memory.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

class DiffTable;

class RowGate {
public:
    explicit RowGate(DiffTable& table) : table_(&table) {}
    RowGate(const RowGate&) = delete;
    RowGate& operator=(const RowGate&) = delete;

    uint64_t generation() const;
    // Changes the flags of the row when its table is alive and still in that
    // generation; false when the result was dropped.
    bool changeFlags(uint64_t generation, int32_t index, uint32_t clear, uint32_t set);
    std::optional<uint32_t> flags(uint64_t generation, int32_t index) const;

    // Called by the table before its rows change place or go away.
    void renew();
    void close();

private:
    mutable std::mutex mutex_;
    DiffTable* table_;  // null once the table is gone
    uint64_t generation_ = 0;
};

struct RowKey {
    std::shared_ptr<RowGate> gate;
    uint64_t generation = 0;
    int32_t index = -1;

    bool changeFlags(uint32_t clear, uint32_t set) const {
        return gate && gate->changeFlags(generation, index, clear, set);
    }
    std::optional<uint32_t> flags() const { return gate ? gate->flags(generation, index) : std::nullopt; }
    bool operator==(const RowKey& other) const {
        return gate == other.gate && generation == other.generation && index == other.index;
    }
};

struct RowKeyHash {
    size_t operator()(const RowKey& key) const noexcept;
};

// The gate a table owns. Copies start without one (their rows are new);
// being assigned to or moved from renews it, since the rows it named are
// replaced.
class RowGateHolder {
public:
    RowGateHolder() = default;
    RowGateHolder(const RowGateHolder&) noexcept {}
    RowGateHolder(RowGateHolder&& other) noexcept { other.renew(); }
    RowGateHolder& operator=(const RowGateHolder& other) noexcept {
        // A table assigned to itself keeps its rows, and so its keys.
        if (&other != this)
            renew();
        return *this;
    }
    RowGateHolder& operator=(RowGateHolder&& other) noexcept {
        renew();
        other.renew();
        return *this;
    }
    ~RowGateHolder() { close(); }

    const std::shared_ptr<RowGate>& gateFor(DiffTable& table);
    void renew() noexcept;
    void close() noexcept;

    // Every holder compares equal: the gate is no part of a table's value.
    friend bool operator==(const RowGateHolder&, const RowGateHolder&) { return true; }

private:
    std::shared_ptr<RowGate> gate_;
};
