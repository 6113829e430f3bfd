#include "file/version_info.h"

#include <windows.h>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <utility>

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

template <size_t N>
std::string_view nameOf(const NamedValue (&table)[N], uint32_t value) {
    for (const NamedValue& entry : table)
        if (entry.first == value)
            return entry.second;
    return kUnknownName;
}

std::array<uint32_t, 4> splitVersion(DWORD most, DWORD least) {
    return {HIWORD(most), LOWORD(most), HIWORD(least), LOWORD(least)};
}

std::vector<VersionTranslation> translationsOf(const void* block) {
    std::vector<VersionTranslation> translations;
    void* value = nullptr;
    UINT bytes = 0;
    if (VerQueryValueW(block, L"\\VarFileInfo\\Translation", &value, &bytes) && value != nullptr) {
        const auto* words = static_cast<const WORD*>(value);
        for (UINT i = 0; i + 1 < bytes / sizeof(WORD); i += 2)
            translations.push_back(VersionTranslation{words[i], words[i + 1]});
    }
    if (translations.empty())
        translations.push_back(kDefaultTranslation);
    return translations;
}

}  // namespace

std::string queryVersionString(const void* block, const std::vector<VersionTranslation>& translations,
                               std::wstring_view name) {
    for (const VersionTranslation& translation : translations) {
        const std::wstring key =
            fmt::format(L"\\StringFileInfo\\{:04x}{:04x}\\{}", translation.language, translation.codePage, name);
        void* value = nullptr;
        UINT units = 0;
        if (!VerQueryValueW(block, key.c_str(), &value, &units) || value == nullptr || units == 0)
            continue;
        std::wstring_view text(static_cast<const wchar_t*>(value), units);
        while (!text.empty() && text.back() == L'\0')
            text.remove_suffix(1);
        return str::to_utf8(text);
    }
    return {};
}

VersionInfo readVersionInfo(const std::filesystem::path& path) {
    VersionInfo info;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0)
        return info;
    std::vector<unsigned char> block(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data()))
        return info;

    const std::vector<VersionTranslation> translations = translationsOf(block.data());
    info.company = queryVersionString(block.data(), translations, L"CompanyName");
    info.product = queryVersionString(block.data(), translations, L"ProductName");
    info.description = queryVersionString(block.data(), translations, L"FileDescription");
    info.originalFileName = queryVersionString(block.data(), translations, L"OriginalFilename");

    void* value = nullptr;
    UINT bytes = 0;
    if (VerQueryValueW(block.data(), L"\\", &value, &bytes) && value != nullptr && bytes >= sizeof(VS_FIXEDFILEINFO)) {
        const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
        info.fileVersion = splitVersion(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
        info.productVersion = splitVersion(fixed->dwProductVersionMS, fixed->dwProductVersionLS);
        info.flags = fixed->dwFileFlags;
        info.targetOs = fixed->dwFileOS;
        info.fileType = fixed->dwFileType;
        info.fileSubtype = fixed->dwFileSubtype;
    }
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
    if (info.fileType == kDriverType)
        lines.push_back(fmt::format("Driver Subtype: {}", nameOf(kDriverSubtypes, info.fileSubtype)));
    else if (info.fileType == kFontType)
        lines.push_back(fmt::format("Font Subtype: {}", nameOf(kFontSubtypes, info.fileSubtype)));
    else if (info.fileType == kVirtualDeviceType)
        lines.push_back(fmt::format("VxD ID: 0x{:08X}", info.fileSubtype));
    std::string flags;
    for (const NamedValue& flag : kFlags)
        if ((info.flags & flag.first) != 0)
            flags += (flags.empty() ? "" : ", ") + std::string(flag.second);
    lines.push_back("Flags: " + (flags.empty() ? std::string("(none)") : flags));
    return lines;
}
