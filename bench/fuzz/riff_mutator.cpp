// libFuzzer's own mutations for the picture fuzzing, with the sizes of a RIFF
// file set true afterwards. libwebp refuses a WebP shorter than its RIFF
// header says, and a chunk that runs past the file; most mutations insert or
// remove bytes, so nearly every mutant of a WebP seed stopped at the
// container and the decoder behind it gained no input. A mutant that is a
// RIFF file (WebP, or the AVI that leads into LibRaw's parser) has its RIFF
// size set to what it holds and its last chunk ended at the file's end. A
// share of the mutants keep the sizes the mutation left, so that wrong sizes
// are still tried.
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

// "RIFF", the size of what follows it, and the form ("WEBP").
constexpr size_t kRiffHeaderBytes = 12;
constexpr size_t kRiffSizeOffset = 4;
// A chunk's name and the size of its payload, which is padded to an even
// length.
constexpr size_t kChunkHeaderBytes = 8;
constexpr size_t kChunkSizeOffset = 4;
// One mutant in this many keeps its sizes as they are.
constexpr unsigned kUnmendedShare = 8;

uint32_t readLittle32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
           static_cast<uint32_t>(at[3]) << 24;
}

void writeLittle32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Returns the mutant's size, made even: the padding a RIFF file ends with.
size_t mendRiffSizes(uint8_t* data, size_t size, size_t maxSize) {
    if (size < kRiffHeaderBytes || std::memcmp(data, "RIFF", 4) != 0 || size > UINT32_MAX)
        return size;
    if (size % 2 != 0) {
        if (size < maxSize)
            data[size++] = 0;
        else
            --size;
    }
    writeLittle32(data + kRiffSizeOffset, static_cast<uint32_t>(size - kChunkHeaderBytes));
    // The chunks in order, as far as their sizes lead: the first whose padded
    // payload reaches the file's end (or past it) is the last, and ends there.
    size_t offset = kRiffHeaderBytes;
    while (size - offset >= kChunkHeaderBytes) {
        const size_t rest = size - offset - kChunkHeaderBytes;
        const size_t payload = readLittle32(data + offset + kChunkSizeOffset);
        const size_t padded = payload + (payload & 1);
        if (padded >= rest) {
            writeLittle32(data + offset + kChunkSizeOffset, static_cast<uint32_t>(rest));
            break;
        }
        offset += kChunkHeaderBytes + padded;
    }
    return size;
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    size = LLVMFuzzerMutate(data, size, maxSize);
    if (seed % kUnmendedShare == 0)
        return size;
    return mendRiffSizes(data, size, maxSize);
}
