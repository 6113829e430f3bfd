/*
 * Turns a file's version resource into a VersionInfo, and a VersionInfo into labelled lines.
 * readVersionInfo fetches the bytes, walks them through VersionBlocks, and accepts them only if
 * the root block's value holds a signed VS_FIXEDFILEINFO. The translations are then settled once
 * and drive each string lookup, while the numbers come from the fixed structure.
 * describeVersionInfo works from the filled struct alone and touches no file.
 */
#include "file/version_info.h"

#include <windows.h>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <cstring>
#include <optional>
#include <span>
#include <utility>

#include "file/version_blocks.h"
#include "file/version_resource.h"
#include "util/str.h"

namespace {

using NamedValue = std::pair<uint32_t, std::string_view>;

// First match wins: 0x40004 is named as 0x40000 is.
constexpr NamedValue kTargetOs[] = {
    {0x00000, "Unknown"},    {0x10000, "MS-DOS"},         {0x20000, "OS/2 16-bit"},    {0x30000, "OS/2 32-bit"},
    {0x40000, "Windows NT"}, {0x50000, "Windows CE"},     {0x00001, "Windows 16"},     {0x00004, "Windows 32"},
    {0x00002, "OS/2 PM-16"}, {0x00003, "OS/2 PM-32"},     {0x10001, "DOS + Win16"},    {0x10004, "DOS + Win32"},
    {0x40004, "Windows NT"}, {0x20002, "OS/2 16-bit PM"}, {0x30003, "OS/2 32-bit PM"},
};
constexpr NamedValue kFileTypes[] = {
    {1, "Application"},    {2, "DLL"},     {3, "Device driver"}, {4, "Font"}, {5, "Virtual device (VxD)"},
    {7, "Static library"}, {0, "Unknown"},
};
constexpr NamedValue kDriverSubtypes[] = {
    {0, "Unknown"},
    {1, "Printer"},
    {2, "Keyboard"},
    {3, "Language"},
    {4, "Display"},
    {5, "Mouse"},
    {6, "Network"},
    {7, "System"},
    {8, "Installable"},
    {9, "Sound"},
    {10, "Communication"},
    {11, "Input method"},
    {12, "Versioned printer"},
};
constexpr NamedValue kFontSubtypes[] = {{0, "Unknown"}, {1, "Raster"}, {2, "Vector"}, {3, "TrueType"}};
constexpr NamedValue kFlags[] = {
    {0x01, "Debug"},         {0x02, "Pre-release"},   {0x04, "Patched"},
    {0x08, "Private build"}, {0x10, "Info inferred"}, {0x20, "Special build"},
};
constexpr uint32_t kDriverType = 3;
constexpr uint32_t kFontType = 4;
constexpr uint32_t kVirtualDeviceType = 5;
constexpr const char* kUnknownName = "(unknown)";
// A translation: its language and its code page, a WORD each.
constexpr size_t kTranslationBytes = 2 * sizeof(WORD);

// N is deduced from the array, so tables of different lengths share this search. A value without
// an entry gives "(unknown)", as distinct from the "Unknown" that the tables passed here hold for
// 0. The returned view refers to a string literal and so stays valid.
template <size_t N>
std::string_view nameOf(const NamedValue (&table)[N], uint32_t value) {
    for (const NamedValue& entry : table)
        if (entry.first == value)
            return entry.second;
    return kUnknownName;
}

// Each DWORD packs two parts, the leading one in its high word: 0x00010002 and 0x00030004 give 1,
// 2, 3, 4.
std::array<uint32_t, 4> splitVersion(DWORD most, DWORD least) {
    return {HIWORD(most), LOWORD(most), HIWORD(least), LOWORD(least)};
}

// The translations VarFileInfo lists, or the default one when it lists none.
std::vector<VersionTranslation> translationsOf(const VersionBlocks& blocks, const VersionBlock& root) {
    std::vector<VersionTranslation> translations;
    const std::optional<VersionBlock> files = blocks.child(root, L"VarFileInfo");
    const std::optional<VersionBlock> list = files ? blocks.child(*files, L"Translation") : std::nullopt;
    if (list) {
        const std::span<const uint8_t> value = blocks.value(*list);
        // Ten bytes give two translations, at 0 and 4; the two bytes left are too few for a third.
        // The bytes 09 04 B0 04 become language 0x0409 and code page 0x04B0.
        for (size_t at = 0; value.size() - at >= kTranslationBytes; at += kTranslationBytes)
            translations.push_back(VersionTranslation{static_cast<uint16_t>(value[at] | value[at + 1] << 8),
                                                      static_cast<uint16_t>(value[at + 2] | value[at + 3] << 8)});
    }
    // Also reached when VarFileInfo or its Translation is absent, so versionString has at least
    // one table to look for.
    if (translations.empty())
        translations.push_back(kDefaultTranslation);
    return translations;
}

// The string value of the first translation that has it, as UTF-8; empty
// when none has.
std::string versionString(const VersionBlocks& blocks, const VersionBlock& root,
                          const std::vector<VersionTranslation>& translations, std::wstring_view name) {
    const std::optional<VersionBlock> strings = blocks.child(root, L"StringFileInfo");
    if (!strings)
        return {};
    for (const VersionTranslation& translation : translations) {
        // A string table's key is language and code page as eight hex digits: 0x0409 and 0x04B0
        // make "040904b0". The case of the letters does not matter, since child ignores it.
        const std::wstring tableKey = fmt::format(L"{:04x}{:04x}", translation.language, translation.codePage);
        const std::optional<VersionBlock> table = blocks.child(*strings, tableKey);
        const std::optional<VersionBlock> value = table ? blocks.child(*table, name) : std::nullopt;
        if (!value)
            continue;
        // A string that is present but empty counts as missing, so a later translation can still
        // supply it.
        const std::wstring text = blocks.text(*value);
        if (!text.empty())
            return str::to_utf8(text);
    }
    return {};
}

}  // namespace

VersionInfo readVersionInfo(const std::filesystem::path& path) {
    return readVersionInfo(path, systemResourceLanguages());
}

VersionInfo readVersionInfo(const std::filesystem::path& path, const ResourceLanguages& languages) {
    // Owns the bytes that blocks and fixedBytes only refer to, so it has to live as long as they
    // are used.
    const VersionResource resource = readVersionResource(path, languages);
    if (resource.state != VersionResource::State::Read)
        return {};
    const VersionBlocks blocks(resource.bytes, resource.form);
    const std::optional<VersionBlock> root = blocks.root();
    if (!root)
        return {};
    const std::span<const uint8_t> fixedBytes = blocks.value(*root);
    VS_FIXEDFILEINFO fixed{};
    // A longer value is accepted and its tail ignored; with a shorter one the memcpy below would
    // read past the value.
    if (fixedBytes.size() < sizeof(fixed))
        return {};
    // Copied rather than cast, since a span of bytes promises no alignment for the structure.
    std::memcpy(&fixed, fixedBytes.data(), sizeof(fixed));
    if (fixed.dwSignature != VS_FFI_SIGNATURE)
        return {};

    // Reached only when every check has passed; the earlier returns give a default VersionInfo,
    // whose valid is false. From here on a missing string just stays empty and does not make the
    // result invalid.
    VersionInfo info;
    // All four strings try the translations in this same order, yet each may end up coming from a
    // different one.
    const std::vector<VersionTranslation> translations = translationsOf(blocks, *root);
    info.company = versionString(blocks, *root, translations, L"CompanyName");
    info.product = versionString(blocks, *root, translations, L"ProductName");
    info.description = versionString(blocks, *root, translations, L"FileDescription");
    info.originalFileName = versionString(blocks, *root, translations, L"OriginalFilename");
    info.fileVersion = splitVersion(fixed.dwFileVersionMS, fixed.dwFileVersionLS);
    info.productVersion = splitVersion(fixed.dwProductVersionMS, fixed.dwProductVersionLS);
    info.flags = fixed.dwFileFlags;
    info.targetOs = fixed.dwFileOS;
    info.fileType = fixed.dwFileType;
    info.fileSubtype = fixed.dwFileSubtype;
    info.valid = true;
    return info;
}

std::string versionText(const std::array<uint32_t, 4>& parts) {
    return fmt::format("{}.{}.{}.{}", parts[0], parts[1], parts[2], parts[3]);
}

std::vector<std::string> describeVersionInfo(const VersionInfo& info) {
    std::vector<std::string> lines;
    const std::pair<std::string_view, const std::string*> labelled[] = {
        {"Company", &info.company},
        {"Product", &info.product},
        {"Description", &info.description},
        {"Orig. File", &info.originalFileName},
    };
    for (const auto& [label, value] : labelled)
        if (!value->empty())
            lines.push_back(fmt::format("{}: {}", label, *value));
    lines.push_back("File Version: " + versionText(info.fileVersion));
    lines.push_back("Product Version: " + versionText(info.productVersion));
    lines.push_back(fmt::format("Target OS: {}", nameOf(kTargetOs, info.targetOs)));
    lines.push_back(fmt::format("File Type: {}", nameOf(kFileTypes, info.fileType)));
    // The subtype's meaning hangs on the file type: an index into one of two tables, or a plain
    // number for a virtual device. Other types get no subtype line.
    if (info.fileType == kDriverType)
        lines.push_back(fmt::format("Driver Subtype: {}", nameOf(kDriverSubtypes, info.fileSubtype)));
    else if (info.fileType == kFontType)
        lines.push_back(fmt::format("Font Subtype: {}", nameOf(kFontSubtypes, info.fileSubtype)));
    else if (info.fileType == kVirtualDeviceType)
        lines.push_back(fmt::format("VxD ID: 0x{:08X}", info.fileSubtype));
    // Flags are independent bits: 0x03 gives "Debug, Pre-release". Bits that kFlags does not list
    // add nothing, so 0x40 alone reads "(none)".
    std::string flags;
    for (const NamedValue& flag : kFlags)
        if ((info.flags & flag.first) != 0)
            flags += (flags.empty() ? "" : ", ") + std::string(flag.second);
    lines.push_back("Flags: " + (flags.empty() ? std::string("(none)") : flags));
    return lines;
}
