/*
 * Parses the nested, length-prefixed blocks of a version resource into offsets, in UTF-16 or 8-bit
 * form. blockAt does the parsing and the bounds checks: root gives it the whole resource, children
 * calls it from sibling to sibling with the parent's end as limit, and child searches that list.
 * value and text read through the offsets unchecked, so they need blocks from the same object,
 * whose resource bytes must still be alive.
 */
#include "file/version_blocks.h"

#include <windows.h>

#include <algorithm>

#include "util/str.h"

namespace {

// wLength, wValueLength and wType, before the key; a 16-bit resource's
// blocks have no wType.
constexpr size_t kBlockHeaderBytes = 3 * sizeof(uint16_t);
constexpr size_t kSixteenBitHeaderBytes = 2 * sizeof(uint16_t);
constexpr size_t kValueLengthAt = sizeof(uint16_t);
constexpr size_t kTypeAt = 2 * sizeof(uint16_t);
// wType of a value whose wValueLength counts characters, not bytes.
constexpr uint16_t kTextValue = 1;
// Keys, values and blocks start on 4-byte boundaries of the resource.
constexpr size_t kAlignment = 4;

// Rounds up: 30 becomes 32, while 32 stays 32.
size_t aligned(size_t offset) {
    return (offset + kAlignment - 1) / kAlignment * kAlignment;
}

}  // namespace

// Little-endian; the caller makes sure that at + 1 still lies in the resource.
uint16_t VersionBlocks::word(size_t at) const {
    return static_cast<uint16_t>(resource_[at] | resource_[at + 1] << 8);
}

std::optional<VersionBlock> VersionBlocks::blockAt(size_t begin, size_t limit) const {
    const bool wide = form_ == VersionResource::Form::Unicode;
    const size_t headerBytes = wide ? kBlockHeaderBytes : kSixteenBitHeaderBytes;
    const size_t unitBytes = wide ? sizeof(uint16_t) : 1;
    // begin > limit is tested before the subtraction, which would otherwise wrap around to a huge
    // size.
    if (limit > resource_.size() || begin > limit || limit - begin < headerBytes)
        return std::nullopt;
    const size_t length = word(begin);
    if (length < headerBytes || length > limit - begin)
        return std::nullopt;
    VersionBlock block;
    block.begin = begin;
    block.end = begin + length;
    size_t at = begin + headerBytes;
    for (;; at += unitBytes) {
        // at starts no later than block.end and advances only over units that fitted, so this
        // subtraction cannot wrap.
        if (block.end - at < unitBytes)
            return std::nullopt;  // a key without its NUL
        const uint16_t unit = wide ? word(at) : resource_[at];
        if (unit == 0)
            break;
        block.key.push_back(static_cast<wchar_t>(unit));
    }
    const size_t valueLength = word(begin + kValueLengthAt);
    // Only the wide form has a type word; in the 8-bit form key bytes stand at that offset.
    const bool textValue = wide && word(begin + kTypeAt) == kTextValue;
    const size_t valueBytes = textValue ? valueLength * sizeof(uint16_t) : valueLength;
    // A wide block at 0 with the key "Translation" has its NUL at 28, so its value begins at
    // aligned(30) = 32; with a 4-byte value, valueEnd and childrenBegin are 36. The clamps stop
    // padding or an overlong value length at the block's end.
    block.valueBegin = std::min(aligned(at + unitBytes), block.end);
    block.valueEnd = std::min(block.valueBegin + valueBytes, block.end);
    block.childrenBegin = std::min(aligned(block.valueEnd), block.end);
    return block;
}

std::optional<VersionBlock> VersionBlocks::root() const {
    return blockAt(0, resource_.size());
}

std::vector<VersionBlock> VersionBlocks::children(const VersionBlock& parent) const {
    std::vector<VersionBlock> blocks;
    // Each block takes a header at least: the walk ends within the parent.
    for (size_t at = parent.childrenBegin; at < parent.end;) {
        std::optional<VersionBlock> block = blockAt(at, parent.end);
        if (!block)
            break;
        // Rounding up may pass parent.end, which ends the loop.
        at = aligned(block->end);
        blocks.push_back(std::move(*block));
    }
    return blocks;
}

std::optional<VersionBlock> VersionBlocks::child(const VersionBlock& parent, std::wstring_view key) const {
    for (VersionBlock& block : children(parent))
        if (str::equals_ignoring_ascii_case(block.key, key))
            return std::move(block);
    return std::nullopt;
}

std::span<const uint8_t> VersionBlocks::value(const VersionBlock& block) const {
    return resource_.subspan(block.valueBegin, block.valueEnd - block.valueBegin);
}

std::wstring VersionBlocks::text(const VersionBlock& block) const {
    if (form_ == VersionResource::Form::Ansi) {
        const std::span<const uint8_t> bytes = value(block);
        const auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
        return str::widen(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(end - bytes.begin())),
            CP_ACP);
    }
    std::wstring text;
    // An odd last byte is left unread.
    for (size_t at = block.valueBegin; block.valueEnd - at >= sizeof(uint16_t); at += sizeof(uint16_t)) {
        const uint16_t unit = word(at);
        if (unit == 0)
            break;
        text.push_back(static_cast<wchar_t>(unit));
    }
    return text;
}
