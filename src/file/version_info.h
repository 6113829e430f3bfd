#pragma once
// The version resource of an executable, library, driver or font (a PE
// image, or a 16-bit NE or LE file), read from the file's bytes within the
// bounds the resource and its blocks give (never through the system's
// version API, which trusts them), and described in labelled lines.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "file/resource_language.h"

struct VersionInfo {
    std::string company;
    std::string product;
    std::string description;
    std::string originalFileName;
    std::array<uint32_t, 4> fileVersion{};
    std::array<uint32_t, 4> productVersion{};
    uint32_t flags = 0;  // as stored, not masked
    uint32_t targetOs = 0;
    uint32_t fileType = 0;
    uint32_t fileSubtype = 0;
    bool valid = false;
};

struct VersionTranslation {
    uint16_t language = 0;
    uint16_t codePage = 0;
};

// Used when a resource lists no translation: US English, Unicode.
constexpr VersionTranslation kDefaultTranslation{0x0409, 0x04B0};

// Not valid when the file has no version resource, or one that fails the
// checks of readVersionResource, or one whose fixed information is missing
// or lacks its signature. Of a resource in several languages, the one the
// system's version API would read.
VersionInfo readVersionInfo(const std::filesystem::path& path);
// The same with the languages given.
VersionInfo readVersionInfo(const std::filesystem::path& path, const ResourceLanguages& languages);
// "1.2.3.4".
std::string versionText(const std::array<uint32_t, 4>& parts);
std::vector<std::string> describeVersionInfo(const VersionInfo& info);
