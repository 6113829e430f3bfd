#pragma once
// Python's random module, as far as the tests use it: its Mersenne Twister
// seeded as random.seed(n) seeds it for a small n, and random.choice over a
// short sequence. A test rebuilds with it a file that a Python recipe
// describes, instead of committing the file.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace testing_support {

class PythonRandom {
public:
    // random.seed(seed) for 0 <= seed < 2^32: the generator keyed by one word.
    explicit PythonRandom(uint32_t seed) {
        state_[0] = kInitialSeed;
        for (uint32_t i = 1; i < kWords; ++i)
            state_[i] = kInitMultiplier * (state_[i - 1] ^ (state_[i - 1] >> 30)) + i;
        uint32_t i = 1;
        for (uint32_t k = kWords; k != 0; --k) {
            state_[i] = (state_[i] ^ ((state_[i - 1] ^ (state_[i - 1] >> 30)) * kKeyMultiplier)) + seed;
            if (++i >= kWords) {
                state_[0] = state_[kWords - 1];
                i = 1;
            }
        }
        for (uint32_t k = kWords - 1; k != 0; --k) {
            state_[i] = (state_[i] ^ ((state_[i - 1] ^ (state_[i - 1] >> 30)) * kMixMultiplier)) - i;
            if (++i >= kWords) {
                state_[0] = state_[kWords - 1];
                i = 1;
            }
        }
        state_[0] = kTopBit;
        next_ = kWords;
    }

    // random.choice(choices) for a sequence of at most 2^31 elements.
    char choice(std::string_view choices) { return choices[below(static_cast<uint32_t>(choices.size()))]; }

private:
    static constexpr uint32_t kWords = 624;
    static constexpr uint32_t kShift = 397;
    static constexpr uint32_t kInitialSeed = 19650218u;
    static constexpr uint32_t kInitMultiplier = 1812433253u;
    static constexpr uint32_t kKeyMultiplier = 1664525u;
    static constexpr uint32_t kMixMultiplier = 1566083941u;
    static constexpr uint32_t kTopBit = 0x80000000u;
    static constexpr uint32_t kLowBits = 0x7FFFFFFFu;
    static constexpr uint32_t kTwist = 0x9908B0DFu;

    // _randbelow: as many bits as n itself has (not n - 1), drawn until
    // below n.
    uint32_t below(uint32_t n) {
        const int bits = std::bit_width(n);
        for (;;) {
            const uint32_t r = next() >> (32 - bits);
            if (r < n)
                return r;
        }
    }

    uint32_t next() {
        if (next_ >= kWords) {
            for (uint32_t k = 0; k < kWords; ++k) {
                const uint32_t y = (state_[k] & kTopBit) | (state_[(k + 1) % kWords] & kLowBits);
                state_[k] = state_[(k + kShift) % kWords] ^ (y >> 1) ^ ((y & 1) != 0 ? kTwist : 0);
            }
            next_ = 0;
        }
        uint32_t y = state_[next_++];
        y ^= y >> 11;
        y ^= (y << 7) & 0x9D2C5680u;
        y ^= (y << 15) & 0xEFC60000u;
        y ^= y >> 18;
        return y;
    }

    std::array<uint32_t, kWords> state_{};
    uint32_t next_ = kWords;
};

}  // namespace testing_support
