#pragma once
// The version resource of a PE image (32- or 64-bit), found and copied out of
// the file's own bytes: the section table, the resource directory and the
// resource's data entry are checked before a byte of the resource is read,
// so a crafted file can neither send a read outside itself nor claim more
// than a version resource can hold.
#include <cstdint>
#include <filesystem>
#include <vector>

// A VS_VERSIONINFO's lengths are 16-bit: no version resource is larger.
// Bounds the copy of a resource whose data entry claims more.
inline constexpr uint32_t kMaxVersionResourceBytes = 64 * 1024;

struct PeVersionResource {
    enum class State {
        Absent,   // not a PE image, or one without a version resource
        Refused,  // a version resource whose data lies outside the sections or is too large
        Read,
    };
    State state = State::Absent;
    // Read: the resource's data as its entry gives it, at most kMaxVersionResourceBytes.
    std::vector<uint8_t> bytes;
};

// The resource of type RT_VERSION and id VS_VERSION_INFO, in the first
// language listed. Absent too when the file cannot be opened or read.
PeVersionResource readPeVersionResource(const std::filesystem::path& path);
