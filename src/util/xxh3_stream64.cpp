#include "util/xxh3_stream64.h"

#include <cstring>

#include "util/xxh3.h"

namespace xxh3 {

struct alignas(kXxh3AccumulatorAlign) Stream64::State {
    uint64_t accumulators[kXxh3Accumulators];
    // The stripe before the tail, then the tail: the input after the last
    // block consumed. The last stripe of an input whose tail is shorter than
    // a stripe reaches back into the first part.
    uint8_t window[kXxh3StripeBytes + kXxh3BlockBytes];
    size_t tailLength;
    uint64_t totalLength;

    uint8_t* tail() { return window + kXxh3StripeBytes; }
    const uint8_t* tail() const { return window + kXxh3StripeBytes; }
};

Stream64::Stream64() : Stream64(kernels()) {}

Stream64::Stream64(const Xxh3Kernels& chosen) : state_(std::make_unique<State>()), kernels_(&chosen) {
    reset();
}

Stream64::~Stream64() = default;
Stream64::Stream64(Stream64&&) noexcept = default;
Stream64& Stream64::operator=(Stream64&&) noexcept = default;

void Stream64::reset() {
    kernels_->startLong64(state_->accumulators);
    state_->tailLength = 0;
    state_->totalLength = 0;
}

void Stream64::update(const void* data, size_t length) {
    State& state = *state_;
    const auto* input = static_cast<const uint8_t*>(data);
    state.totalLength += length;
    if (state.tailLength + length <= kXxh3BlockBytes) {
        std::memcpy(state.tail() + state.tailLength, input, length);
        state.tailLength += length;
        return;
    }
    // More input follows a block's worth, so no block below ends the input.
    const uint8_t* consumedEnd = nullptr;
    if (state.tailLength > 0) {
        const size_t fill = kXxh3BlockBytes - state.tailLength;
        std::memcpy(state.tail() + state.tailLength, input, fill);
        input += fill;
        length -= fill;
        kernels_->consumeBlocks64(state.accumulators, state.tail(), 1);
        consumedEnd = state.tail() + kXxh3BlockBytes;
    }
    // Keeps at least one byte back: the block holding the input's last byte
    // is hashed another way.
    const size_t blocks = (length - 1) / kXxh3BlockBytes;
    if (blocks > 0) {
        kernels_->consumeBlocks64(state.accumulators, input, blocks);
        input += blocks * kXxh3BlockBytes;
        length -= blocks * kXxh3BlockBytes;
        consumedEnd = input;
    }
    std::memcpy(state.window, consumedEnd - kXxh3StripeBytes, kXxh3StripeBytes);
    std::memcpy(state.tail(), input, length);
    state.tailLength = length;
}

uint64_t Stream64::digest() const {
    const State& state = *state_;
    // Until then nothing was consumed: the tail holds the whole input.
    if (state.totalLength <= kXxh3ShortInputMax)
        return kernels_->hash64(state.tail(), static_cast<size_t>(state.totalLength));
    const uint8_t* lastStripe = state.tail() + state.tailLength - kXxh3StripeBytes;
    return kernels_->finishLong64(state.accumulators, state.tail(), state.tailLength, lastStripe, state.totalLength);
}

}  // namespace xxh3
