#pragma once
// The version resource of a PE image (32- or 64-bit): the section table, the
// resource directory and the resource's data entry are checked before a byte
// of the resource is read.
#include <cstdint>

#include "file/resource_language.h"
#include "file/version_resource.h"

class ExecutableBytes;

// The image whose "PE\0\0" signature lies at `ntAt`: the resource of type
// RT_VERSION and id VS_VERSION_INFO in the language `languages` choose.
VersionResource readPeVersionResource(ExecutableBytes& file, uint64_t ntAt, const ResourceLanguages& languages);
