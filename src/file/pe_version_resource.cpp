#include "file/pe_version_resource.h"

#include <windows.h>

#include <cstddef>
#include <exception>
#include <limits>
#include <optional>
#include <utility>

#include "file/file_file_reader.h"

namespace {

using State = PeVersionResource::State;

// RT_VERSION as the number a resource directory holds.
constexpr WORD kVersionResourceType = 16;
// The section count is 16-bit: bounds the section table read from a header.
constexpr uint64_t kMaxSections = 0xFFFF;
// A resource directory's named and numbered counts are 16-bit each: bounds
// the entries read for one level of the directory.
constexpr uint64_t kMaxDirectoryEntries = 2 * uint64_t{0xFFFF};
// The smallest resource that can be a VS_VERSIONINFO: its three lengths and its key.
constexpr uint32_t kMinVersionResourceBytes = 3 * sizeof(WORD) + sizeof(L"VS_VERSION_INFO");

// The file's bytes, read only where they lie wholly inside it.
class ImageFile {
public:
    explicit ImageFile(const std::filesystem::path& path) {
        try {
            reader_.open(path, FileMode::Read);
        } catch (const std::exception&) {
        }
    }

    bool isOpen() const { return reader_.isOpen(); }

    bool holds(uint64_t offset, uint64_t count) const {
        const auto size = static_cast<uint64_t>(reader_.size());
        return offset <= size && count <= size - offset;
    }

    bool read(uint64_t offset, void* into, uint64_t count) {
        if (!holds(offset, count))
            return false;
        return count == 0 || reader_.readAt(into, static_cast<int64_t>(count), static_cast<int64_t>(offset)) == 0;
    }

    template <class T>
    std::optional<T> read(uint64_t offset) {
        T value{};
        if (!read(offset, &value, sizeof(value)))
            return std::nullopt;
        return value;
    }

private:
    FileFileReader reader_;
};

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
std::optional<IMAGE_DATA_DIRECTORY> resourceDirectoryOf(ImageFile& file, uint64_t optionalAt, WORD optionalSize) {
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

std::optional<ImageLayout> imageLayout(ImageFile& file) {
    const std::optional<IMAGE_DOS_HEADER> dos = file.read<IMAGE_DOS_HEADER>(0);
    if (!dos || dos->e_magic != IMAGE_DOS_SIGNATURE || dos->e_lfanew < 0)
        return std::nullopt;
    const auto ntAt = static_cast<uint64_t>(dos->e_lfanew);
    const std::optional<DWORD> signature = file.read<DWORD>(ntAt);
    const std::optional<IMAGE_FILE_HEADER> header = file.read<IMAGE_FILE_HEADER>(ntAt + sizeof(DWORD));
    if (!signature || *signature != IMAGE_NT_SIGNATURE || !header)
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
std::optional<std::vector<IMAGE_RESOURCE_DIRECTORY_ENTRY>> directoryEntries(ImageFile& file, const ImageLayout& image,
                                                                            uint64_t offset) {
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
// its first language the entry itself. Absent when the image names none.
std::optional<IMAGE_RESOURCE_DATA_ENTRY> versionDataEntry(ImageFile& file, const ImageLayout& image, State& state) {
    const auto types = directoryEntries(file, image, 0);
    const IMAGE_RESOURCE_DIRECTORY_ENTRY* type = types ? numbered(*types, kVersionResourceType) : nullptr;
    if (type == nullptr)
        return std::nullopt;
    state = State::Refused;
    if (!isDirectory(*type))
        return std::nullopt;
    const auto names = directoryEntries(file, image, directoryOffset(*type));
    if (!names)
        return std::nullopt;
    const IMAGE_RESOURCE_DIRECTORY_ENTRY* name = numbered(*names, VS_VERSION_INFO);
    if (name == nullptr) {
        state = State::Absent;
        return std::nullopt;
    }
    if (!isDirectory(*name))
        return std::nullopt;
    const auto languages = directoryEntries(file, image, directoryOffset(*name));
    if (!languages || languages->empty() || isDirectory(languages->front()))
        return std::nullopt;
    const std::optional<uint64_t> at = image.sections.fileOffset(image.resourceRva + languages->front().OffsetToData,
                                                                 sizeof(IMAGE_RESOURCE_DATA_ENTRY));
    return at ? file.read<IMAGE_RESOURCE_DATA_ENTRY>(*at) : std::nullopt;
}

}  // namespace

PeVersionResource readPeVersionResource(const std::filesystem::path& path) {
    PeVersionResource resource;
    ImageFile file(path);
    if (!file.isOpen())
        return resource;
    const std::optional<ImageLayout> image = imageLayout(file);
    if (!image)
        return resource;
    const std::optional<IMAGE_RESOURCE_DATA_ENTRY> entry = versionDataEntry(file, *image, resource.state);
    if (!entry || entry->Size < kMinVersionResourceBytes || entry->Size > kMaxVersionResourceBytes)
        return resource;
    const std::optional<uint64_t> at = image->sections.fileOffset(entry->OffsetToData, entry->Size);
    if (!at || !file.holds(*at, entry->Size))
        return resource;
    std::vector<uint8_t> bytes(entry->Size);
    if (!file.read(*at, bytes.data(), bytes.size()))
        return resource;
    resource.state = State::Read;
    resource.bytes = std::move(bytes);
    return resource;
}
