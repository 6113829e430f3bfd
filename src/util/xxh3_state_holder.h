/*
 * Ties the life of one XXH3_state_t to a C++ object: create() allocates it, a move hands it over
 * and leaves the source null, and reset() or the destructor frees it.
 */
#pragma once
// Owner of one XXH3 streaming hash state.
#include <xxhash.h>

#include <stdexcept>
#include <utility>

class Xxh3StateHolder {
public:
    Xxh3StateHolder() = default;
    ~Xxh3StateHolder() { reset(); }
    Xxh3StateHolder(Xxh3StateHolder&& other) noexcept : state_(std::exchange(other.state_, nullptr)) {}
    Xxh3StateHolder& operator=(Xxh3StateHolder&& other) noexcept {
        if (this != &other) {
            reset();
            state_ = std::exchange(other.state_, nullptr);
        }
        return *this;
    }
    Xxh3StateHolder(const Xxh3StateHolder&) = delete;
    Xxh3StateHolder& operator=(const Xxh3StateHolder&) = delete;

    // A new state; throws when the library cannot make one.
    static Xxh3StateHolder create() {
        Xxh3StateHolder holder;
        // Allocated but not yet started: one of XXH3's reset functions must be called on get()
        // before the first update.
        holder.state_ = XXH3_createState();
        if (holder.state_ == nullptr)
            throw std::runtime_error("XXH3_createState() failed.");
        return holder;
    }

    XXH3_state_t* get() const noexcept { return state_; }

    void reset() noexcept {
        if (state_ != nullptr) {
            XXH3_freeState(state_);
            state_ = nullptr;
        }
    }

private:
    XXH3_state_t* state_ = nullptr;
};
