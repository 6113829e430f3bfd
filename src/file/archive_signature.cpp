/*
 * Decides whether a file is an archive, from its name alone or from bytes read through the file
 * system. The content test reads one head block and compares it with a table of signatures; only a
 * signature lying beyond that block costs a further read. There the name serves solely to turn
 * away ZIP-based office documents.
 */
#include "file/archive_signature.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "file/file_system.h"
#include "util/str.h"

namespace {

// Bytes expected at a fixed offset from the start of the file. The length is stored because the
// arrays differ in size and may hold zero bytes, so they cannot be measured as C strings.
struct ArchiveSignature {
    uint64_t offset;
    const unsigned char* bytes;
    uint64_t length;
    bool zipFamily;  // office documents are ZIPs too, but are not opened as archives
};

constexpr unsigned char kZipLocal[] = {0x50, 0x4B, 0x03, 0x04};
constexpr unsigned char kZipEnd[] = {0x50, 0x4B, 0x05, 0x06};
constexpr unsigned char kZipSpanned[] = {0x50, 0x4B, 0x07, 0x08};
constexpr unsigned char kSevenZip[] = {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C};
constexpr unsigned char kRar[] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07};
constexpr unsigned char kCabinet[] = {0x4D, 0x53, 0x43, 0x46, 0x00, 0x00, 0x00, 0x00};
constexpr unsigned char kTar[] = {0x75, 0x73, 0x74, 0x61, 0x72};
constexpr unsigned char kIso9660[] = {0x43, 0x44, 0x30, 0x30, 0x31};

// Tried in this order; the first match decides.
constexpr ArchiveSignature kSignatures[] = {
    {0, kZipLocal, sizeof kZipLocal, true},
    {0, kZipEnd, sizeof kZipEnd, true},
    {0, kZipSpanned, sizeof kZipSpanned, true},
    {0, kSevenZip, sizeof kSevenZip, false},
    {0, kRar, sizeof kRar, false},
    {0, kCabinet, sizeof kCabinet, false},
    {257, kTar, sizeof kTar, false},
    {32769, kIso9660, sizeof kIso9660, false},
};

// Reaches past the tar signature, which ends at byte 262 (257 + 5), but not to the ISO one at
// 32769.
constexpr size_t kHeadSize = 512;

constexpr std::string_view kArchiveSuffixes[] = {
    ".zip",  ".jar",     ".7z",  ".rar",    ".tar",     ".tgz",  ".tar.gz", ".tbz",
    ".tbz2", ".tar.bz2", ".txz", ".tar.xz", ".tar.zst", ".tzst", ".cab",    ".iso",
};

constexpr std::string_view kOfficeSuffixes[] = {
    ".docx", ".docm", ".xlsx", ".xlsm", ".pptx", ".pptm", ".odt", ".ods", ".odp", ".odg", ".epub",
};

bool ends_with_ascii_nocase(std::string_view name, std::string_view suffix) {
    // The size test has to come first: for a name shorter than the suffix the subtraction would
    // wrap.
    return name.size() >= suffix.size() &&
           str::equals_ignoring_ascii_case(name.substr(name.size() - suffix.size()), suffix);
}

bool ends_with_any(std::string_view name, std::span<const std::string_view> suffixes) {
    return std::any_of(suffixes.begin(), suffixes.end(),
                       [name](std::string_view s) { return ends_with_ascii_nocase(name, s); });
}

bool matches(IFileSystem& fileSystem, const std::filesystem::path& path, std::span<const unsigned char> head,
             const ArchiveSignature& signature) {
    if (signature.offset + signature.length <= head.size())
        return std::memcmp(head.data() + signature.offset, signature.bytes, signature.length) == 0;
    if (signature.offset < kHeadSize)
        return false;  // the file is shorter than the signature's end
    std::vector<unsigned char> beyondHead(signature.length);
    // Fewer bytes than asked for, as when the file ends before byte 32774 (32769 + 5), count as no
    // match.
    if (fileSystem.readAt(path, signature.offset, beyondHead.data(), beyondHead.size()) < beyondHead.size())
        return false;
    return std::memcmp(beyondHead.data(), signature.bytes, signature.length) == 0;
}

}  // namespace

bool isArchiveName(std::string_view fileName) {
    return ends_with_any(fileName, kArchiveSuffixes);
}

bool isArchiveContent(IFileSystem& fileSystem, const std::filesystem::path& path, std::string_view fileName) {
    std::array<unsigned char, kHeadSize> head{};
    const size_t got = fileSystem.readAt(path, 0, head.data(), head.size());
    if (got == 0)
        return false;
    // The span ends with the bytes really read, so the zeros filling the rest of the buffer are
    // not compared as if they were content.
    const std::span<const unsigned char> read(head.data(), got);
    for (const ArchiveSignature& signature : kSignatures) {
        if (!matches(fileSystem, path, read, signature))
            continue;
        // A ZIP match settles the answer either way: "report.docx" gives false, "report.zip" or a
        // name without a known suffix gives true.
        if (signature.zipFamily)
            return !ends_with_any(fileName, kOfficeSuffixes);
        return true;
    }
    return false;
}
