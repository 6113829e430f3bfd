/*
 * Checks UTF-8 one character at a time and rebuilds text from the valid ones. repair_utf8 walks
 * the input and lets valid_utf8_length decide whether to copy a sequence or replace a byte.
 */
#include "util/utf8_repair.h"

#include <cstdint>

namespace str {

namespace {

constexpr unsigned char kAsciiEnd = 0x80;
constexpr unsigned char kContinuationMask = 0xC0;
constexpr unsigned char kContinuationTag = 0x80;
constexpr uint32_t kMaxCodePoint = 0x10FFFF;
constexpr uint32_t kFirstSurrogate = 0xD800;
constexpr uint32_t kLastSurrogate = 0xDFFF;

struct SequenceShape {
    size_t length = 0;     // 0: not a lead byte
    uint32_t minimum = 0;  // smallest value not overlong
    uint32_t leadBits = 0;
};

SequenceShape shape_of(unsigned char lead) {
    // 0xC0 and 0xC1 pass here although they can only begin overlong forms; the minimum rejects
    // them later.
    if (lead >= 0xC0 && lead <= 0xDF)
        return {2, 0x80, lead & 0x1Fu};
    if (lead >= 0xE0 && lead <= 0xEF)
        return {3, 0x800, lead & 0x0Fu};
    if (lead >= 0xF0 && lead <= 0xF7)
        return {4, 0x10000, lead & 0x07u};
    return {};
}

}  // namespace

size_t valid_utf8_length(std::string_view text, size_t at) {
    if (at >= text.size())
        return 0;
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < kAsciiEnd)
        return 1;
    const SequenceShape shape = shape_of(lead);
    // `at` is below the size here, so the subtraction cannot wrap.
    if (shape.length == 0 || text.size() - at < shape.length)
        return 0;
    uint32_t value = shape.leadBits;
    for (size_t i = 1; i < shape.length; ++i) {
        const auto byte = static_cast<unsigned char>(text[at + i]);
        if ((byte & kContinuationMask) != kContinuationTag)
            return 0;
        value = value << 6 | (byte & 0x3Fu);
    }
    // The bytes C0 AF decode to 0x2F, below the minimum 0x80, and ED A0 80 to 0xD800, a surrogate;
    // both are refused.
    if (value < shape.minimum || value > kMaxCodePoint || (value >= kFirstSurrogate && value <= kLastSurrogate))
        return 0;
    return shape.length;
}

std::string repair_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        const size_t length = valid_utf8_length(text, at);
        if (length == 0) {
            out += kUtf8Replacement;
            // One byte is skipped, not the length the lead promised, so a valid character after a
            // cut sequence survives: E2 82 41 becomes two replacements and "A".
            ++at;
        } else {
            out.append(text, at, length);
            at += length;
        }
    }
    return out;
}

}  // namespace str
