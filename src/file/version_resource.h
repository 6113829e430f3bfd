#pragma once
// The version resource of an executable, found and copied out of the file's
// own bytes in each form a Windows executable takes: a PE image (32- or
// 64-bit), a 16-bit NE file (the drivers and fonts of Windows 3) and an LE
// virtual device driver. Every header, table and offset is checked before a
// byte of the resource is read, so a crafted file can neither send a read
// outside itself nor claim more than a version resource can hold.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "file/resource_language.h"

// A VS_VERSIONINFO's lengths are 16-bit: no version resource is larger.
// Bounds the copy of a resource whose entry claims more.
inline constexpr uint32_t kMaxVersionResourceBytes = 64 * 1024;

struct VersionResource {
    enum class State {
        Absent,   // not an executable, or one without a version resource
        Refused,  // a version resource that lies outside the file or its sections, or is too large
        Read,
    };
    // How its blocks are written: a PE image's keys and texts in UTF-16 with
    // a type for each value, a 16-bit file's in 8-bit text without one.
    enum class Form { Unicode, Ansi };

    State state = State::Absent;
    Form form = Form::Unicode;
    // Read: the resource's bytes, at most kMaxVersionResourceBytes.
    std::vector<uint8_t> bytes;
};

// The resource of type RT_VERSION and id VS_VERSION_INFO; of a PE image's
// languages the one `languages` choose. Absent too when the file cannot be
// opened or read.
VersionResource readVersionResource(const std::filesystem::path& path, const ResourceLanguages& languages);
// The same with the languages of this system.
VersionResource readVersionResource(const std::filesystem::path& path);
