#pragma once
// XXH3-64 over input fed in pieces, equal to the one-shot hash of it all.
// Whole blocks are hashed straight from the caller's pieces; only the input
// after the last whole block (at most one block) is copied, as it may end
// the input, which XXH3 hashes apart.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "util/xxh3_kernels.h"

namespace xxh3 {

class Stream64 {
public:
    // Through the kernels chosen for this process.
    Stream64();
    explicit Stream64(const Xxh3Kernels& chosen);
    ~Stream64();
    Stream64(Stream64&&) noexcept;
    Stream64& operator=(Stream64&&) noexcept;
    Stream64(const Stream64&) = delete;
    Stream64& operator=(const Stream64&) = delete;

    void reset();
    void update(const void* data, size_t length);
    uint64_t digest() const;

private:
    struct State;
    std::unique_ptr<State> state_;
    const Xxh3Kernels* kernels_;
};

}  // namespace xxh3
