/*
 * Follows the offset and length in an LE header to a resource header, checks that this describes a
 * version resource, and has readSixteenBitVersionInfo() read the data behind it. The returned
 * state tells how far that got, and bytes are filled only when it is Read.
 */
#include "file/le_version_resource.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "file/executable_bytes.h"
#include "file/ne_version_resource.h"

namespace {

// The resource header: 0xFF and the type's number, 0xFF and the name's
// number, the flags word and the size of the data that follows.
constexpr size_t kLeResourceHeaderBytes = 12;
constexpr uint8_t kLeNumberedMark = 0xFF;
constexpr uint16_t kLeVersionType = 16;  // RT_VERSION
// The marks take bytes 0 and 3, the flags word 6 and 7, and the size 8 to 11.
constexpr size_t kLeTypeAt = 1;
constexpr size_t kLeNameMarkAt = 3;
constexpr size_t kLeNameAt = 4;
constexpr size_t kLeSizeAt = 8;

uint32_t littleEndian(const std::array<uint8_t, kLeResourceHeaderBytes>& bytes, size_t at, size_t count) {
    uint32_t value = 0;
    // Goes from the highest byte down: 10 00 gives 16. More than 4 bytes would not fit.
    for (size_t i = count; i-- > 0;)
        value = value << 8 | bytes[at + i];
    return value;
}

}  // namespace

VersionResource readLeVersionResource(ExecutableBytes& file, uint64_t leAt) {
    VersionResource resource;
    resource.form = VersionResource::Form::Ansi;
    const std::optional<IMAGE_VXD_HEADER> header = file.read<IMAGE_VXD_HEADER>(leAt);
    if (!header || header->e32_winresoff == 0 || header->e32_winreslen == 0)
        return resource;
    // Holds for each early return below that sets no other state.
    resource.state = VersionResource::State::Refused;
    // Counted from the start of the file, not from leAt.
    const uint64_t at = header->e32_winresoff;
    std::array<uint8_t, kLeResourceHeaderBytes> head{};
    if (header->e32_winreslen < kLeResourceHeaderBytes || !file.read(at, head.data(), head.size()))
        return resource;
    if (head[0] != kLeNumberedMark || littleEndian(head, kLeTypeAt, 2) != kLeVersionType ||
        head[kLeNameMarkAt] != kLeNumberedMark || littleEndian(head, kLeNameAt, 2) != VS_VERSION_INFO) {
        resource.state = VersionResource::State::Absent;
        return resource;
    }
    // The length was checked to be at least 12, so this cannot wrap. A length of 500 caps a stated
    // size of 600 at 488.
    const uint64_t claimed =
        std::min<uint64_t>(littleEndian(head, kLeSizeAt, 4), header->e32_winreslen - kLeResourceHeaderBytes);
    std::optional<std::vector<uint8_t>> bytes = readSixteenBitVersionInfo(file, at + kLeResourceHeaderBytes, claimed);
    if (!bytes)
        return resource;
    resource.state = VersionResource::State::Read;
    resource.bytes = std::move(*bytes);
    return resource;
}
