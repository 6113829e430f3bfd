#pragma once
// What the hashing and the hash cache need to know of a file's volume: is it
// on the network, a solid-state drive, which storage device holds it.
#include <cstdint>
#include <string>

struct VolumeInfo {
    bool ssd = false;           // the device reports no seek penalty
    int32_t deviceNumber = -1;  // -1 when unknown
    bool remote = false;        // a network volume
};

// The volume of the path, asked of the system once per volume root for the
// life of the process; unknown roots keep the defaults. Safe from any thread;
// the reference stays valid until the process ends.
const VolumeInfo& queryVolumeInfo(const std::wstring& path);

// The root name of a path: "C:" for a drive path, "\\server" for a UNC path,
// empty for a relative one. The prefixes "\\?\", "\\.\" and "\??\" are looked
// through, and "\\?\UNC\server\share" has the root "\\server".
std::wstring volumeRootOf(const std::wstring& path);
