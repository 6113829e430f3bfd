/*
 * Turns link targets into comparable content and extracts those targets from reparse data. Reading
 * a link from disk opens the link itself, fetches its raw reparse data and passes it to the
 * parser, which also accepts data from elsewhere. The target text can then be normalised to UTF-8
 * and used to fill an entry's size and hash.
 */
#include "file/symbolic_link.h"

#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "util/kernel_handle.h"
#include "util/str.h"
#include "util/xxh3.h"

namespace {

// The layout of REPARSE_DATA_BUFFER for a symbolic link (ntifs.h), which
// the headers of user programs leave out.
struct SymbolicLinkReparseHeader {
    uint32_t reparseTag;
    uint16_t reparseDataLength;
    uint16_t reserved;
    // The offsets and lengths count bytes, not characters, and the offsets start at the path
    // buffer behind this header.
    uint16_t substituteNameOffset;
    uint16_t substituteNameLength;
    uint16_t printNameOffset;
    uint16_t printNameLength;
    uint32_t flags;
};
// The largest reparse data the system keeps (MAXIMUM_REPARSE_DATA_BUFFER_SIZE).
constexpr size_t kLargestReparseData = 16 * 1024;
constexpr std::wstring_view kNtPathPrefix = L"\\??\\";

// The name at a byte offset and length of the path buffer; none when it
// lies outside the data.
std::optional<std::wstring> nameAt(std::span<const std::byte> pathBuffer, uint16_t offset, uint16_t length) {
    // Widening to size_t keeps the sum of two 16-bit values from wrapping. An odd length would
    // split a UTF-16 unit.
    if (size_t(offset) + length > pathBuffer.size() || length % sizeof(wchar_t) != 0)
        return std::nullopt;
    std::wstring name(length / sizeof(wchar_t), L'\0');
    std::memcpy(name.data(), pathBuffer.data() + offset, length);
    return name;
}

}  // namespace

std::string symbolicLinkContent(std::wstring_view target) {
    std::string content = str::to_utf8(target);
    // Replacing single bytes is sound in UTF-8, where the bytes of a multi-byte character are all
    // 0x80 or above.
    std::replace(content.begin(), content.end(), '\\', '/');
    return content;
}

void describeSymbolicLink(FF& entry, std::string_view content) {
    entry.attributes |= FF::kReparsePointAttribute;
    entry.reparseTag = FF::kSymbolicLinkTag;
    entry.size = content.size();
    // A size beyond the 32-bit range is stored as 0 here; `size` holds the full value.
    entry.size32 =
        content.size() <= size_t(std::numeric_limits<int32_t>::max()) ? static_cast<int32_t>(content.size()) : 0;
    entry.contentHash.publish(xxh3::hash64(content.data(), content.size()));
}

std::optional<std::wstring> symbolicLinkTargetOf(std::span<const std::byte> reparseData) {
    SymbolicLinkReparseHeader header;
    if (reparseData.size() < sizeof(header))
        return std::nullopt;
    std::memcpy(&header, reparseData.data(), sizeof(header));
    if (header.reparseTag != FF::kSymbolicLinkTag)
        return std::nullopt;
    const std::span<const std::byte> pathBuffer = reparseData.subspan(sizeof(header));
    // A print name that is present but out of bounds yields none; the substitute name is not
    // tried.
    if (header.printNameLength != 0)
        return nameAt(pathBuffer, header.printNameOffset, header.printNameLength);
    std::optional<std::wstring> substitute =
        nameAt(pathBuffer, header.substituteNameOffset, header.substituteNameLength);
    if (substitute && std::wstring_view(*substitute).starts_with(kNtPathPrefix))
        substitute->erase(0, kNtPathPrefix.size());
    return substitute;
}

std::optional<std::wstring> readSymbolicLinkTarget(const std::wstring& path) {
    // FILE_FLAG_OPEN_REPARSE_POINT stops the open from following the link, and
    // FILE_FLAG_BACKUP_SEMANTICS is needed for links to directories.
    const FileHandle link(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!link)
        return std::nullopt;
    std::vector<std::byte> data(kLargestReparseData);
    DWORD returned = 0;
    if (!DeviceIoControl(link.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(), static_cast<DWORD>(data.size()),
                         &returned, nullptr))
        return std::nullopt;
    // Passing just the returned bytes keeps the buffer's zero-filled tail out of the bounds
    // checks.
    return symbolicLinkTargetOf(std::span<const std::byte>(data.data(), returned));
}
