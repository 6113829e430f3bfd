#include "file/pe_version_resource.h"

#include <windows.h>

#include <cstddef>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "file/executable_bytes.h"

namespace {

// RT_VERSION as the number a resource directory holds.
constexpr WORD kVersionResourceType = 16;
// The section count is 16-bit: bounds the section table read from a header.
constexpr uint64_t kMaxSections = 0xFFFF;
// A resource directory's named and numbered counts are 16-bit each: bounds
// the entries read for one level of the directory.
constexpr uint64_t kMaxDirectoryEntries = 2 * uint64_t{0xFFFF};
// The smallest resource that can be a VS_VERSIONINFO: its three lengths and its key.
constexpr uint32_t kMinVersionResourceBytes = 3 * sizeof(WORD) + sizeof(L"VS_VERSION_INFO");

// Where the bytes of an address in the image lie in the file: only in the
// raw data of one section, which the file holds.
class SectionTable {
public:
    explicit SectionTable(std::vector<IMAGE_SECTION_HEADER> sections) : sections_(std::move(sections)) {}

    // The file offset of `count` bytes at `rva`, when they lie wholly in one
    // section's raw data. 64-bit sums: an address near 4 GiB cannot wrap.
    std::optional<uint64_t> fileOffset(uint64_t rva, uint64_t count) const {
        for (const IMAGE_SECTION_HEADER& section : sections_) {
            const uint64_t start = section.VirtualAddress;
            const uint64_t raw = section.SizeOfRawData;
            if (rva < start || rva - start > raw || count > raw - (rva - start))
                continue;
            return uint64_t{section.PointerToRawData} + (rva - start);
        }
        return std::nullopt;
    }

private:
    std::vector<IMAGE_SECTION_HEADER> sections_;
};

// The image's resource directory, when its optional header lists one.
template <class OptionalHeader>
std::optional<IMAGE_DATA_DIRECTORY> resourceDirectoryOf(ExecutableBytes& file, uint64_t optionalAt, WORD optionalSize) {
    constexpr size_t countAt = offsetof(OptionalHeader, NumberOfRvaAndSizes);
    constexpr size_t directoryAt = offsetof(OptionalHeader, DataDirectory[IMAGE_DIRECTORY_ENTRY_RESOURCE]);
    if (optionalSize < directoryAt + sizeof(IMAGE_DATA_DIRECTORY))
        return std::nullopt;
    const std::optional<DWORD> count = file.read<DWORD>(optionalAt + countAt);
    if (!count || *count <= IMAGE_DIRECTORY_ENTRY_RESOURCE)
        return std::nullopt;
    const std::optional<IMAGE_DATA_DIRECTORY> directory = file.read<IMAGE_DATA_DIRECTORY>(optionalAt + directoryAt);
    if (!directory || directory->VirtualAddress == 0 || directory->Size == 0)
        return std::nullopt;
    return directory;
}

struct ImageLayout {
    SectionTable sections;
    uint64_t resourceRva = 0;
};

std::optional<ImageLayout> imageLayout(ExecutableBytes& file, uint64_t ntAt) {
    const std::optional<IMAGE_FILE_HEADER> header = file.read<IMAGE_FILE_HEADER>(ntAt + sizeof(DWORD));
    if (!header)
        return std::nullopt;
    const uint64_t optionalAt = ntAt + sizeof(DWORD) + sizeof(IMAGE_FILE_HEADER);
    const std::optional<WORD> magic = file.read<WORD>(optionalAt);
    std::optional<IMAGE_DATA_DIRECTORY> resources;
    if (magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC)
        resources = resourceDirectoryOf<IMAGE_OPTIONAL_HEADER32>(file, optionalAt, header->SizeOfOptionalHeader);
    else if (magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC)
        resources = resourceDirectoryOf<IMAGE_OPTIONAL_HEADER64>(file, optionalAt, header->SizeOfOptionalHeader);
    if (!resources)
        return std::nullopt;

    static_assert(std::numeric_limits<decltype(header->NumberOfSections)>::max() <= kMaxSections);
    const uint64_t sectionsAt = optionalAt + header->SizeOfOptionalHeader;
    const uint64_t sectionBytes = uint64_t{header->NumberOfSections} * sizeof(IMAGE_SECTION_HEADER);
    if (!file.holds(sectionsAt, sectionBytes))
        return std::nullopt;
    std::vector<IMAGE_SECTION_HEADER> sections(header->NumberOfSections);
    if (!file.read(sectionsAt, sections.data(), sectionBytes))
        return std::nullopt;
    return ImageLayout{SectionTable(std::move(sections)), resources->VirtualAddress};
}

// The entries of the resource directory at `offset` from the resources' start.
std::optional<std::vector<IMAGE_RESOURCE_DIRECTORY_ENTRY>> directoryEntries(ExecutableBytes& file,
                                                                            const ImageLayout& image, uint64_t offset) {
    const uint64_t rva = image.resourceRva + offset;
    const std::optional<uint64_t> at = image.sections.fileOffset(rva, sizeof(IMAGE_RESOURCE_DIRECTORY));
    if (!at)
        return std::nullopt;
    const std::optional<IMAGE_RESOURCE_DIRECTORY> directory = file.read<IMAGE_RESOURCE_DIRECTORY>(*at);
    if (!directory)
        return std::nullopt;
    const uint64_t count = uint64_t{directory->NumberOfNamedEntries} + directory->NumberOfIdEntries;
    static_assert(2 * uint64_t{std::numeric_limits<WORD>::max()} <= kMaxDirectoryEntries);
    const uint64_t bytes = count * sizeof(IMAGE_RESOURCE_DIRECTORY_ENTRY);
    const std::optional<uint64_t> entriesAt = image.sections.fileOffset(rva + sizeof(IMAGE_RESOURCE_DIRECTORY), bytes);
    if (!entriesAt || !file.holds(*entriesAt, bytes))
        return std::nullopt;
    std::vector<IMAGE_RESOURCE_DIRECTORY_ENTRY> entries(count);
    if (!file.read(*entriesAt, entries.data(), bytes))
        return std::nullopt;
    return entries;
}

// A named entry has IMAGE_RESOURCE_NAME_IS_STRING set, so never equals a number.
const IMAGE_RESOURCE_DIRECTORY_ENTRY* numbered(const std::vector<IMAGE_RESOURCE_DIRECTORY_ENTRY>& entries, WORD id) {
    for (const IMAGE_RESOURCE_DIRECTORY_ENTRY& entry : entries)
        if (entry.Name == id)
            return &entry;
    return nullptr;
}

bool isDirectory(const IMAGE_RESOURCE_DIRECTORY_ENTRY& entry) {
    return (entry.OffsetToData & IMAGE_RESOURCE_DATA_IS_DIRECTORY) != 0;
}

uint64_t directoryOffset(const IMAGE_RESOURCE_DIRECTORY_ENTRY& entry) {
    return entry.OffsetToData & ~DWORD{IMAGE_RESOURCE_DATA_IS_DIRECTORY};
}

// The version resource's data entry: its type and its name are directories,
// the language chosen the entry itself. Absent when the image names none.
std::optional<IMAGE_RESOURCE_DATA_ENTRY> versionDataEntry(ExecutableBytes& file, const ImageLayout& image,
                                                          const ResourceLanguages& preferred, VersionResource::State& state) {
    const auto types = directoryEntries(file, image, 0);
    const IMAGE_RESOURCE_DIRECTORY_ENTRY* type = types ? numbered(*types, kVersionResourceType) : nullptr;
    if (type == nullptr)
        return std::nullopt;
    state = VersionResource::State::Refused;
    if (!isDirectory(*type))
        return std::nullopt;
    const auto names = directoryEntries(file, image, directoryOffset(*type));
    if (!names)
        return std::nullopt;
    const IMAGE_RESOURCE_DIRECTORY_ENTRY* name = numbered(*names, VS_VERSION_INFO);
    if (name == nullptr) {
        state = VersionResource::State::Absent;
        return std::nullopt;
    }
    if (!isDirectory(*name))
        return std::nullopt;
    const auto languages = directoryEntries(file, image, directoryOffset(*name));
    if (!languages || languages->empty())
        return std::nullopt;
    std::vector<uint32_t> listed;
    for (const IMAGE_RESOURCE_DIRECTORY_ENTRY& language : *languages)
        listed.push_back(language.Name);
    const IMAGE_RESOURCE_DIRECTORY_ENTRY& chosen = (*languages)[chooseResourceLanguage(listed, preferred)];
    if (isDirectory(chosen))
        return std::nullopt;
    const std::optional<uint64_t> at =
        image.sections.fileOffset(image.resourceRva + chosen.OffsetToData, sizeof(IMAGE_RESOURCE_DATA_ENTRY));
    return at ? file.read<IMAGE_RESOURCE_DATA_ENTRY>(*at) : std::nullopt;
}

}  // namespace

VersionResource readPeVersionResource(ExecutableBytes& file, uint64_t ntAt, const ResourceLanguages& languages) {
    VersionResource resource;
    const std::optional<ImageLayout> image = imageLayout(file, ntAt);
    if (!image)
        return resource;
    const std::optional<IMAGE_RESOURCE_DATA_ENTRY> entry = versionDataEntry(file, *image, languages, resource.state);
    if (!entry || entry->Size < kMinVersionResourceBytes || entry->Size > kMaxVersionResourceBytes)
        return resource;
    const std::optional<uint64_t> at = image->sections.fileOffset(entry->OffsetToData, entry->Size);
    if (!at || !file.holds(*at, entry->Size))
        return resource;
    std::vector<uint8_t> bytes(entry->Size);
    if (!file.read(*at, bytes.data(), bytes.size()))
        return resource;
    resource.state = VersionResource::State::Read;
    resource.bytes = std::move(bytes);
    return resource;
}
