#pragma once
// The version resource of a 16-bit NE file (a driver, font or program of
// Windows 3): its resource table is walked within its bounds, and the
// resource is read within the file and the length of its own block.
#include <cstdint>
#include <optional>
#include <vector>

#include "file/version_resource.h"

class ExecutableBytes;

// The file whose "NE" header lies at `neAt`: the resource of type
// RT_VERSION and id VS_VERSION_INFO, in the 16-bit form. A 16-bit file has
// no languages: the first such resource is the one.
VersionResource readNeVersionResource(ExecutableBytes& file, uint64_t neAt);

// The 16-bit VS_VERSIONINFO at `at`, of which an entry claims `claimed`
// bytes: the bytes its own length gives (at most 64 KiB, as it is 16-bit),
// when they lie in the file and within the claim. An NE entry's length is
// rounded up to its alignment and may pass the file's end; the block's own
// length does not.
std::optional<std::vector<uint8_t>> readSixteenBitVersionInfo(ExecutableBytes& file, uint64_t at, uint64_t claimed);
