#pragma once
// The version resource of an LE virtual device driver (.vxd): the header
// points to the one Windows resource the driver carries, a resource header of
// a 16-bit resource file followed by the 16-bit VS_VERSIONINFO.
#include <cstdint>

#include "file/version_resource.h"

class ExecutableBytes;

// The driver whose "LE" header lies at `leAt`.
VersionResource readLeVersionResource(ExecutableBytes& file, uint64_t leAt);
