#include "file/ne_version_resource.h"

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "file/executable_bytes.h"

namespace {

// A numbered type or name has its high bit set: RT_VERSION and VS_VERSION_INFO.
constexpr uint16_t kNeNumbered = 0x8000;
constexpr uint16_t kNeVersionType = kNeNumbered | 16;
constexpr uint16_t kNeVersionName = kNeNumbered | VS_VERSION_INFO;
// The resource table lies at a 16-bit offset from the header, before the
// tables that follow it at 16-bit offsets too: it never reaches further than
// this past the header. Bounds the bytes of a table that claims more types
// or names than the file holds.
constexpr uint64_t kMaxNeTableReach = 0x10000;
// The table: the alignment shift, then per type {type id, count, reserved
// double word} and its names, each {offset, length, flags, id, handle,
// usage} in words; a type id of 0 ends it.
constexpr size_t kNeTypeBytes = 2 * sizeof(uint16_t) + sizeof(uint32_t);
constexpr size_t kNeNameBytes = 6 * sizeof(uint16_t);
constexpr size_t kNeNameIdAt = 3 * sizeof(uint16_t);
// The smallest 16-bit VS_VERSIONINFO: its two lengths and its key.
constexpr uint16_t kMinSixteenBitVersionBytes = 2 * sizeof(uint16_t) + sizeof("VS_VERSION_INFO");
// A resource lies at its offset shifted left by the table's shift: past this
// shift it would lie beyond 4 GiB, outside any 16-bit file.
constexpr uint16_t kMaxNeAlignShift = 16;

struct NeResourceEntry {
    uint16_t offset = 0;  // in units of the alignment
    uint16_t length = 0;
};

class NeResourceTable {
public:
    explicit NeResourceTable(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

    uint16_t word(size_t at) const { return static_cast<uint16_t>(bytes_[at] | bytes_[at + 1] << 8); }
    bool holds(size_t at, size_t count) const { return at <= bytes_.size() && count <= bytes_.size() - at; }

private:
    std::vector<uint8_t> bytes_;
};

// The version resource's entry; `state` becomes Refused once the table
// lists the version type but the walk cannot read its names.
std::optional<NeResourceEntry> versionEntry(const NeResourceTable& table, VersionResource::State& state) {
    for (size_t at = sizeof(uint16_t); table.holds(at, sizeof(uint16_t));) {
        const uint16_t type = table.word(at);
        if (type == 0 || !table.holds(at, kNeTypeBytes))
            return std::nullopt;
        const size_t count = table.word(at + sizeof(uint16_t));
        const size_t names = at + kNeTypeBytes;
        if (type == kNeVersionType)
            state = VersionResource::State::Refused;
        if (!table.holds(names, count * kNeNameBytes))
            return std::nullopt;
        if (type == kNeVersionType) {
            for (size_t i = 0; i < count; ++i) {
                const size_t name = names + i * kNeNameBytes;
                if (table.word(name + kNeNameIdAt) == kNeVersionName)
                    return NeResourceEntry{table.word(name), table.word(name + sizeof(uint16_t))};
            }
            state = VersionResource::State::Absent;
            return std::nullopt;
        }
        at = names + count * kNeNameBytes;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<uint8_t>> readSixteenBitVersionInfo(ExecutableBytes& file, uint64_t at, uint64_t claimed) {
    const std::optional<uint16_t> length = file.read<uint16_t>(at);
    if (!length || *length < kMinSixteenBitVersionBytes || *length > claimed || !file.holds(at, *length))
        return std::nullopt;
    std::vector<uint8_t> bytes(*length);
    if (!file.read(at, bytes.data(), bytes.size()))
        return std::nullopt;
    return bytes;
}

VersionResource readNeVersionResource(ExecutableBytes& file, uint64_t neAt) {
    VersionResource resource;
    resource.form = VersionResource::Form::Ansi;
    const std::optional<IMAGE_OS2_HEADER> header = file.read<IMAGE_OS2_HEADER>(neAt);
    if (!header || header->ne_rsrctab == 0 || header->ne_rsrctab == header->ne_restab)
        return resource;
    const uint64_t tableAt = neAt + header->ne_rsrctab;
    const uint64_t tableEnd = std::min(neAt + kMaxNeTableReach, file.size());
    if (tableEnd < tableAt || tableEnd - tableAt < sizeof(uint16_t))
        return resource;
    std::vector<uint8_t> tableBytes(tableEnd - tableAt);
    if (!file.read(tableAt, tableBytes.data(), tableBytes.size()))
        return resource;
    const NeResourceTable table(std::move(tableBytes));
    const uint16_t shift = table.word(0);
    const std::optional<NeResourceEntry> entry = versionEntry(table, resource.state);
    if (!entry || shift > kMaxNeAlignShift)
        return resource;
    const uint64_t at = uint64_t{entry->offset} << shift;
    const uint64_t length = uint64_t{entry->length} << shift;
    std::optional<std::vector<uint8_t>> bytes = readSixteenBitVersionInfo(file, at, length);
    if (!bytes)
        return resource;
    resource.state = VersionResource::State::Read;
    resource.bytes = std::move(*bytes);
    return resource;
}
