/*
 * Finds out which kind of executable a file is and passes it to the matching reader. The DOS
 * header at offset 0 leads to a second header, whose signature picks the PE, NE or LE reader; all
 * three get the same open file and that header's offset. Anything else yields a default
 * VersionResource, whose state is Absent.
 */
#include "file/version_resource.h"

#include <windows.h>

#include "file/executable_bytes.h"
#include "file/le_version_resource.h"
#include "file/ne_version_resource.h"
#include "file/pe_version_resource.h"

namespace {

// The signatures a DOS header's e_lfanew may lead to, as their first word.
constexpr WORD kNeSignature = IMAGE_OS2_SIGNATURE;     // "NE"
constexpr WORD kLeSignature = IMAGE_OS2_SIGNATURE_LE;  // "LE"

}  // namespace

VersionResource readVersionResource(const std::filesystem::path& path, const ResourceLanguages& languages) {
    ExecutableBytes file(path);
    if (!file.isOpen())
        return {};
    const std::optional<IMAGE_DOS_HEADER> dos = file.read<IMAGE_DOS_HEADER>(0);
    // e_lfanew is signed: a negative one must go before the cast below, which would turn -1 into
    // the largest 64-bit offset.
    if (!dos || dos->e_magic != IMAGE_DOS_SIGNATURE || dos->e_lfanew < 0)
        return {};
    const auto headerAt = static_cast<uint64_t>(dos->e_lfanew);
    const std::optional<DWORD> signature = file.read<DWORD>(headerAt);
    if (!signature)
        return {};
    if (*signature == IMAGE_NT_SIGNATURE)
        return readPeVersionResource(file, headerAt, languages);
    // NE and LE signatures are one word long; the upper half already belongs to other header
    // fields, so only the low word is compared.
    if (LOWORD(*signature) == kNeSignature)
        return readNeVersionResource(file, headerAt);
    if (LOWORD(*signature) == kLeSignature)
        return readLeVersionResource(file, headerAt);
    return {};
}

VersionResource readVersionResource(const std::filesystem::path& path) {
    return readVersionResource(path, systemResourceLanguages());
}
