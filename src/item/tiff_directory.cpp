/*
 * Reads the first directory of a TIFF or BigTIFF through a callback that fetches bytes at an
 * offset, and answers lookups by tag. Reading settles the byte order and the entry layout first,
 * then keeps each entry's value bytes undecoded. Lookups decode them on demand, either from the
 * entry itself or from the place in the file it points to, so the byte source is still needed
 * after the directory has been read. A failed fetch gives an empty result.
 */
#include "item/tiff_directory.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

namespace {

constexpr uint16_t kClassicTiff = 42;
constexpr uint16_t kBigTiff = 43;
constexpr uint16_t kByteType = 1;
constexpr uint16_t kShortType = 3;
constexpr uint16_t kLongType = 4;
constexpr uint16_t kLong8Type = 16;
// libtiff refuses a directory of more entries.
constexpr uint64_t kMaxTiffDirectoryEntries = 4096;
// Numbers of one field read before the walk gives up: 16 million strips or
// tiles, some 128 MB of counts.
constexpr uint64_t kMaxFieldNumbers = uint64_t{1} << 24;
// Numbers read at once.
constexpr uint64_t kNumbersPerRead = 8192;

// Only these unsigned whole-number types can be read; 0 marks another type, which the callers
// treat as unreadable.
unsigned numberBytes(uint16_t type) {
    switch (type) {
    case kByteType: return 1;
    case kShortType: return 2;
    case kLongType: return 4;
    case kLong8Type: return 8;
    default: return 0;
    }
}

}  // namespace

TiffDirectory::TiffDirectory(const ImageBytesAt& bytesAt, bool bigEndian, bool bigTiff)
    : bytesAt_(bytesAt), bigEndian_(bigEndian), bigTiff_(bigTiff) {}

// Takes bytes from the most significant down, whichever end that is: 01 02 gives 258 in big-endian
// order and 513 in little-endian.
uint64_t TiffDirectory::number(const uint8_t* bytes, unsigned size) const {
    uint64_t value = 0;
    for (unsigned i = 0; i < size; ++i) {
        const unsigned at = bigEndian_ ? i : size - 1 - i;
        value = value << 8 | bytes[at];
    }
    return value;
}

std::optional<TiffDirectory> TiffDirectory::read(const ImageBytesAt& bytesAt) {
    std::array<uint8_t, 16> header{};
    // A classic header is only 8 bytes long, so the full 16 are asked for only once the version
    // turns out to be BigTIFF.
    if (!bytesAt(0, std::span<uint8_t>(header.data(), 8)))
        return std::nullopt;
    bool bigEndian = false;
    if (header[0] == 'M' && header[1] == 'M')
        bigEndian = true;
    else if (header[0] != 'I' || header[1] != 'I')
        return std::nullopt;
    // Made before the version is known, because decoding the version needs only the byte order;
    // the BigTIFF flag is set afterwards.
    TiffDirectory directory(bytesAt, bigEndian, false);
    const auto version = static_cast<uint16_t>(directory.number(&header[2], 2));
    if (version != kClassicTiff && version != kBigTiff)
        return std::nullopt;
    directory.bigTiff_ = version == kBigTiff;
    const bool big = directory.bigTiff_;
    if (big && !bytesAt(0, header))
        return std::nullopt;
    // Classic: 2-byte entry count, entries of 12 bytes with 4-byte counts and
    // values. BigTIFF: 8, 20 and 8.
    const uint64_t at = big ? directory.number(&header[8], 8) : directory.number(&header[4], 4);
    const unsigned countSize = big ? 8 : 2;
    const unsigned entrySize = big ? 20 : 12;
    const unsigned fieldSize = big ? 8 : 4;
    std::array<uint8_t, 8> entryCount{};
    if (!bytesAt(at, std::span<uint8_t>(entryCount.data(), countSize)))
        return std::nullopt;
    const uint64_t entries = directory.number(entryCount.data(), countSize);
    // Checked before the table is allocated, which keeps it to 4096 entries of 20 bytes, 81,920
    // bytes, whatever count the file states.
    if (entries > kMaxTiffDirectoryEntries)
        return std::nullopt;
    std::vector<uint8_t> table(entries * entrySize);
    if (!bytesAt(at + countSize, table))
        return std::nullopt;
    for (uint64_t i = 0; i < entries; ++i) {
        const uint8_t* entry = &table[i * entrySize];
        Field field;
        field.tag = static_cast<uint16_t>(directory.number(entry, 2));
        field.type = static_cast<uint16_t>(directory.number(entry + 2, 2));
        field.count = directory.number(entry + 4, fieldSize);
        // Copied in file order, since these bytes may be the numbers themselves or an offset to
        // them, and the two decode with different sizes.
        std::memcpy(field.value, entry + 4 + fieldSize, fieldSize);
        directory.fields_.push_back(field);
    }
    return directory;
}

// When a tag occurs twice, the entry that comes first in the file wins.
const TiffDirectory::Field* TiffDirectory::find(uint16_t tag) const {
    const auto found = std::find_if(fields_.begin(), fields_.end(), [tag](const Field& f) { return f.tag == tag; });
    return found != fields_.end() ? &*found : nullptr;
}

bool TiffDirectory::has(uint16_t tag) const {
    return find(tag) != nullptr;
}

std::optional<uint64_t> TiffDirectory::first(uint16_t tag) const {
    const Field* field = find(tag);
    const unsigned size = field != nullptr ? numberBytes(field->type) : 0;
    if (size == 0 || field->count == 0)
        return std::nullopt;
    const unsigned fieldSize = bigTiff_ ? 8 : 4;
    // Numbers that fit the value field are stored in the entry: two 2-byte numbers fill a classic
    // one, while three lie elsewhere and the field holds their offset.
    if (field->count * size <= fieldSize)
        return number(field->value, size);
    std::array<uint8_t, 8> value{};
    if (!bytesAt_(number(field->value, fieldSize), std::span<uint8_t>(value.data(), size)))
        return std::nullopt;
    return number(value.data(), size);
}

// Hands over the field's numbers in file order, at most `most` of them. On false, `take` may
// already have received earlier blocks, so callers drop what they gathered.
bool TiffDirectory::walk(const Field& field, uint64_t most, const std::function<void(uint64_t)>& take) const {
    const unsigned size = numberBytes(field.type);
    if (size == 0)
        return false;
    const uint64_t wanted = std::min(field.count, most);
    const unsigned fieldSize = bigTiff_ ? 8 : 4;
    if (field.count * size <= fieldSize) {
        for (uint64_t k = 0; k < wanted; ++k)
            take(number(field.value + k * size, size));
        return true;
    }
    const uint64_t offset = number(field.value, fieldSize);
    std::vector<uint8_t> block;
    for (uint64_t done = 0; done < wanted;) {
        // Reading in blocks bounds the buffer: 20,000 numbers come as 8192, 8192 and 3616.
        const uint64_t now = std::min(wanted - done, kNumbersPerRead);
        block.resize(now * size);
        if (!bytesAt_(offset + done * size, block))
            return false;
        for (uint64_t i = 0; i < now; ++i)
            take(number(&block[i * size], size));
        done += now;
    }
    return true;
}

// A field with a count of zero and a readable type gives 0, while a missing, unreadable or
// overlong one gives nothing.
std::optional<uint64_t> TiffDirectory::largest(uint16_t tag) const {
    const Field* field = find(tag);
    if (field == nullptr || field->count > kMaxFieldNumbers)
        return std::nullopt;
    uint64_t largest = 0;
    if (!walk(*field, field->count, [&largest](uint64_t n) { largest = std::max(largest, n); }))
        return std::nullopt;
    return largest;
}

// The count as the entry states it, without reading the numbers; 0 stands for a missing tag as
// well as an empty field.
uint64_t TiffDirectory::count(uint16_t tag) const {
    const Field* field = find(tag);
    return field != nullptr ? field->count : 0;
}

// The list is cut at `most` without a sign of it, so a caller that must know compares count() with
// its limit.
std::optional<std::vector<uint64_t>> TiffDirectory::numbers(uint16_t tag, uint64_t most) const {
    const Field* field = find(tag);
    if (field == nullptr)
        return std::nullopt;
    std::vector<uint64_t> numbers;
    numbers.reserve(std::min(field->count, most));
    if (!walk(*field, most, [&numbers](uint64_t n) { numbers.push_back(n); }))
        return std::nullopt;
    return numbers;
}
