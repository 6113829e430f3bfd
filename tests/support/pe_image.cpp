/*
 * Builds executable files in memory around a version resource, in the PE, NE and LE formats,
 * without reading any file. Version data is composed first, as nested blocks whose length words
 * are filled in once their contents are known, and the resulting bytes go to one of the image
 * builders. Those append structures in file order and note the offsets of chosen fields on the
 * way, so a test can overwrite them afterwards with the little-endian writers. Each such offset
 * counts from the start of the finished file.
 */
#include "support/pe_image.h"

#include <windows.h>

#include <cstring>
#include <stdexcept>

namespace testing_support {

namespace {

constexpr size_t kAlignment = 4;
// The section is mapped here but lies at kFileAlignment in the file, so an RVA becomes a file
// offset by subtracting 0x1000 and adding 0x200.
constexpr DWORD kSectionRva = 0x1000;
constexpr DWORD kSectionAlignment = 0x1000;
constexpr DWORD kFileAlignment = 0x200;
constexpr WORD kVersionType = 16;  // RT_VERSION
constexpr WORD kUsEnglish = 0x0409;
constexpr uint16_t kUnicode = 0x04B0;
// wLength, wValueLength and wType, 16 bits each.
constexpr size_t kBlockHeaderBytes = 6;

// The outer remainder keeps an aligned string unchanged: with alignment 4, size 6 gains 2 bytes
// and size 8 gains none.
void pad(std::string& bytes, size_t alignment) {
    bytes.append((alignment - bytes.size() % alignment) % alignment, '\0');
}

// Copies the value's memory as it is, so T must be a plain structure or number, and its exact type
// decides how many bytes are written.
template <class T>
void append(std::string& bytes, const T& value) {
    bytes.append(reinterpret_cast<const char*>(&value), sizeof(value));
}

// The terminating NUL is part of the result; block lengths and key searches both count on it.
std::string utf16_bytes(std::u16string_view text) {
    std::string bytes;
    for (const char16_t unit : text)
        append(bytes, static_cast<uint16_t>(unit));
    append(bytes, uint16_t{0});
    return bytes;
}

// One level of the resource directory with a single entry.
void append_directory(std::string& section, DWORD name, DWORD offsetToData) {
    // Writes 24 bytes: a 16-byte directory and its 8-byte entry. The level that `offsetToData`
    // names must then be placed at that offset from the section's start.
    IMAGE_RESOURCE_DIRECTORY directory{};
    directory.NumberOfIdEntries = 1;
    append(section, directory);
    IMAGE_RESOURCE_DIRECTORY_ENTRY entry{};
    entry.Name = name;
    entry.OffsetToData = offsetToData;
    append(section, entry);
}

// A template because the 32-bit and 64-bit headers differ in layout while sharing the names of the
// fields set here. Fields not set stay zero, including the entry point.
template <class OptionalHeader>
void append_optional_header(std::string& bytes, WORD magic, DWORD imageSize, DWORD resourceSize) {
    OptionalHeader header{};
    header.Magic = magic;
    header.SectionAlignment = kSectionAlignment;
    header.FileAlignment = kFileAlignment;
    header.MajorSubsystemVersion = 6;
    header.SizeOfImage = imageSize;
    header.SizeOfHeaders = kFileAlignment;
    header.Subsystem = IMAGE_SUBSYSTEM_WINDOWS_GUI;
    header.NumberOfRvaAndSizes = IMAGE_NUMBEROF_DIRECTORY_ENTRIES;
    header.DataDirectory[IMAGE_DIRECTORY_ENTRY_RESOURCE] = {kSectionRva, resourceSize};
    append(bytes, header);
}

}  // namespace

// The six header bytes are reserved first and filled last, when the size is known. For the key
// CompanyName and the text "AB": 6 + 24 key bytes make 30, padding gives 32, and the value's 6
// bytes end the block at 38. So wLength is 38, wValueLength 3 (characters with the NUL) and wType
// 1. Lengths are 16-bit, so a block must stay below 65536 bytes.
std::string version_block(const VersionBlockSpec& block) {
    std::string bytes(kBlockHeaderBytes, '\0');
    bytes += utf16_bytes(block.key);
    pad(bytes, kAlignment);
    bytes += block.value;
    for (const VersionBlockSpec& child : block.children) {
        // A child is built from offset 0 of its own string, so its inner alignment holds in the
        // parent only if it starts on a boundary here. This padding counts in the parent's length,
        // not in that of the child before it.
        pad(bytes, kAlignment);
        bytes += version_block(child);
    }
    const size_t valueLength = block.text ? block.value.size() / 2 : block.value.size();
    put_le16(bytes, 0, static_cast<uint16_t>(bytes.size()));
    put_le16(bytes, 2, static_cast<uint16_t>(valueLength));
    put_le16(bytes, 4, block.text ? 1 : 0);
    return bytes;
}

VersionBlockSpec version_string(std::u16string key, std::u16string_view text) {
    return VersionBlockSpec{std::move(key), utf16_bytes(text), true, {}};
}

std::string sample_version_resource(std::u16string_view company, std::u16string_view product) {
    VS_FIXEDFILEINFO fixed{};
    fixed.dwSignature = VS_FFI_SIGNATURE;
    fixed.dwStrucVersion = 0x10000;
    // MAKELONG takes the low word first: (2, 1) gives 0x00010002, which reads as version 1.2.
    fixed.dwFileVersionMS = MAKELONG(2, 1);
    fixed.dwFileVersionLS = MAKELONG(4, 3);
    fixed.dwProductVersionMS = MAKELONG(6, 5);
    fixed.dwProductVersionLS = MAKELONG(8, 7);
    fixed.dwFileFlagsMask = VS_FFI_FILEFLAGSMASK;
    fixed.dwFileOS = VOS_NT_WINDOWS32;
    fixed.dwFileType = VFT_APP;
    std::string fixedBytes;
    append(fixedBytes, fixed);
    std::string translation;
    // Language, then code page, as two 16-bit words; the same pair, in hexadecimal, forms the
    // string table's key below.
    append(translation, kUsEnglish);
    append(translation, kUnicode);

    const VersionBlockSpec table{
        u"040904B0", {}, true, {version_string(u"CompanyName", company), version_string(u"ProductName", product)}};
    const VersionBlockSpec root{
        u"VS_VERSION_INFO",
        fixedBytes,
        false,
        {VersionBlockSpec{u"StringFileInfo", {}, true, {table}},
         VersionBlockSpec{u"VarFileInfo", {}, true, {VersionBlockSpec{u"Translation", translation, false, {}}}}}};
    return version_block(root);
}

PeImage pe_image_with_version_resource(const std::string& versionResource, bool sixtyFourBit) {
    return pe_image_with_version_resources({{kUsEnglish, versionResource}}, sixtyFourBit);
}

// Offsets are worked out before anything is written, because directory entries point forward. With
// one language, two levels take 48 bytes and the language level 24, so the data entry is at 72 and
// the resource at 88. With two languages the data entries start at 80 and the first resource at
// 112.
PeImage pe_image_with_version_resources(const std::vector<LanguageResource>& languages, bool sixtyFourBit) {
    // The section: the type and name levels, the language level, a data entry
    // for each language, then the resources.
    constexpr DWORD kLevelBytes = sizeof(IMAGE_RESOURCE_DIRECTORY) + sizeof(IMAGE_RESOURCE_DIRECTORY_ENTRY);
    const auto count = static_cast<DWORD>(languages.size());
    const DWORD dataEntriesOffset =
        2 * kLevelBytes + sizeof(IMAGE_RESOURCE_DIRECTORY) + count * sizeof(IMAGE_RESOURCE_DIRECTORY_ENTRY);
    std::string section;
    // The high bit says that the offset leads to another directory; the language entries below
    // leave it clear because they lead to data entries.
    append_directory(section, kVersionType, IMAGE_RESOURCE_DATA_IS_DIRECTORY | kLevelBytes);
    append_directory(section, VS_VERSION_INFO, IMAGE_RESOURCE_DATA_IS_DIRECTORY | 2 * kLevelBytes);
    IMAGE_RESOURCE_DIRECTORY languageLevel{};
    languageLevel.NumberOfIdEntries = static_cast<WORD>(count);
    append(section, languageLevel);
    for (DWORD i = 0; i < count; ++i) {
        IMAGE_RESOURCE_DIRECTORY_ENTRY entry{};
        entry.Name = languages[i].language;
        entry.OffsetToData = dataEntriesOffset + i * sizeof(IMAGE_RESOURCE_DATA_ENTRY);
        append(section, entry);
    }
    DWORD resourceOffset = dataEntriesOffset + count * sizeof(IMAGE_RESOURCE_DATA_ENTRY);
    std::vector<DWORD> resourceOffsets;
    for (const LanguageResource& language : languages) {
        IMAGE_RESOURCE_DATA_ENTRY data{};
        // Unlike the directory offsets, which count from the section's start, this one is an RVA:
        // 88 becomes 0x1058.
        data.OffsetToData = kSectionRva + resourceOffset;
        data.Size = static_cast<DWORD>(language.versionResource.size());
        append(section, data);
        resourceOffsets.push_back(resourceOffset);
        // Only the position is rounded up to 4 bytes; the data entry keeps the exact size. A
        // 93-byte resource moves the next one by 96.
        resourceOffset += static_cast<DWORD>((language.versionResource.size() + kAlignment - 1) / kAlignment * kAlignment);
    }
    for (DWORD i = 0; i < count; ++i) {
        // Fills the gap left by rounding; the offset is never below the current size, so nothing
        // is cut off.
        section.resize(resourceOffsets[i], '\0');
        section += languages[i].versionResource;
    }
    // With no languages there is no first resource, and the offset is the end of the directory.
    const DWORD firstResourceOffset = resourceOffsets.empty() ? resourceOffset : resourceOffsets.front();
    // Taken before the file padding: the virtual size and the resource directory's size use the
    // exact length, the raw size the padded one.
    const auto sectionSize = static_cast<DWORD>(section.size());
    pad(section, kFileAlignment);
    const DWORD imageSize = kSectionRva + (sectionSize + kSectionAlignment - 1) / kSectionAlignment * kSectionAlignment;

    PeImage image;
    std::string& bytes = image.bytes;
    IMAGE_DOS_HEADER dos{};
    dos.e_magic = IMAGE_DOS_SIGNATURE;
    // The NT signature follows the DOS header directly, with no DOS program between them.
    dos.e_lfanew = sizeof(IMAGE_DOS_HEADER);
    append(bytes, dos);
    append(bytes, DWORD{IMAGE_NT_SIGNATURE});
    IMAGE_FILE_HEADER file{};
    file.Machine = sixtyFourBit ? IMAGE_FILE_MACHINE_AMD64 : IMAGE_FILE_MACHINE_I386;
    file.NumberOfSections = 1;
    // Readers find the section table by this size, so it must match the header variant appended
    // below.
    file.SizeOfOptionalHeader = sixtyFourBit ? sizeof(IMAGE_OPTIONAL_HEADER64) : sizeof(IMAGE_OPTIONAL_HEADER32);
    file.Characteristics = IMAGE_FILE_EXECUTABLE_IMAGE | IMAGE_FILE_DLL;
    // Must be computed before the append, while the size of `bytes` is still the position where
    // the header will start.
    image.sectionCountAt = bytes.size() + offsetof(IMAGE_FILE_HEADER, NumberOfSections);
    append(bytes, file);
    if (sixtyFourBit)
        append_optional_header<IMAGE_OPTIONAL_HEADER64>(bytes, IMAGE_NT_OPTIONAL_HDR64_MAGIC, imageSize, sectionSize);
    else
        append_optional_header<IMAGE_OPTIONAL_HEADER32>(bytes, IMAGE_NT_OPTIONAL_HDR32_MAGIC, imageSize, sectionSize);
    IMAGE_SECTION_HEADER header{};
    std::memcpy(header.Name, ".rsrc", 5);
    header.Misc.VirtualSize = sectionSize;
    header.VirtualAddress = kSectionRva;
    header.SizeOfRawData = static_cast<DWORD>(section.size());
    header.PointerToRawData = kFileAlignment;
    header.Characteristics = IMAGE_SCN_CNT_INITIALIZED_DATA | IMAGE_SCN_MEM_READ;
    image.sectionRawSizeAt = bytes.size() + offsetof(IMAGE_SECTION_HEADER, SizeOfRawData);
    append(bytes, header);
    // The section's raw data is declared at kFileAlignment, so longer headers would push it away
    // from its stated place.
    if (bytes.size() > kFileAlignment)
        throw std::logic_error("PE headers larger than their alignment");
    pad(bytes, kFileAlignment);

    // `bytes` now ends where the section will begin, at 0x200, so section offsets are added to its
    // size. With one language the resource lands at 512 + 88 = 600.
    image.typeEntryDataAt =
        bytes.size() + sizeof(IMAGE_RESOURCE_DIRECTORY) + offsetof(IMAGE_RESOURCE_DIRECTORY_ENTRY, OffsetToData);
    image.dataEntryRvaAt = bytes.size() + dataEntriesOffset + offsetof(IMAGE_RESOURCE_DATA_ENTRY, OffsetToData);
    image.dataEntrySizeAt = bytes.size() + dataEntriesOffset + offsetof(IMAGE_RESOURCE_DATA_ENTRY, Size);
    image.resourceAt = bytes.size() + firstResourceOffset;
    bytes += section;
    return image;
}

namespace {

// A 16-bit block: wLength, wValueLength (in bytes), the key in bytes with its
// NUL, the value and the children, each on a 4-byte boundary.
std::string sixteen_bit_block(std::string_view key, const std::string& value,
                              const std::vector<std::string>& children) {
    // The header has two words only. The key CompanyName with the text "AB" takes 4 + 12 = 16
    // bytes, needs no padding, and ends at 19 with its 3-byte value.
    std::string bytes(2 * sizeof(uint16_t), '\0');
    bytes += key;
    bytes += '\0';
    pad(bytes, kAlignment);
    bytes += value;
    for (const std::string& child : children) {
        pad(bytes, kAlignment);
        bytes += child;
    }
    put_le16(bytes, 0, static_cast<uint16_t>(bytes.size()));
    put_le16(bytes, 2, static_cast<uint16_t>(value.size()));
    return bytes;
}

std::string sixteen_bit_string(std::string_view key, std::string_view text) {
    // The NUL is added explicitly, so it is stored and counted in wValueLength.
    return sixteen_bit_block(key, std::string(text) + '\0', {});
}

// The high bit marks a type or name as a number; without it the word would be the offset of a
// string.
constexpr uint16_t kNumbered = 0x8000;
constexpr uint16_t kFontType = 8;  // RT_FONT

}  // namespace

std::string sample_sixteen_bit_version_resource(std::string_view company, std::string_view product,
                                                uint32_t fileType, uint32_t fileSubtype) {
    VS_FIXEDFILEINFO fixed{};
    fixed.dwSignature = VS_FFI_SIGNATURE;
    fixed.dwStrucVersion = 0x10000;
    fixed.dwFileVersionMS = MAKELONG(2, 1);
    fixed.dwFileVersionLS = MAKELONG(4, 3);
    fixed.dwProductVersionMS = MAKELONG(6, 5);
    fixed.dwProductVersionLS = MAKELONG(8, 7);
    fixed.dwFileFlagsMask = VS_FFI_FILEFLAGSMASK;
    fixed.dwFileOS = VOS_DOS_WINDOWS16;
    fixed.dwFileType = fileType;
    fixed.dwFileSubtype = fileSubtype;
    std::string fixedBytes;
    append(fixedBytes, fixed);
    std::string translation;
    append(translation, kUsEnglish);
    // 1252 is 0x04E4, the second half of the table key 040904E4.
    append(translation, uint16_t{1252});

    const std::string table = sixteen_bit_block(
        "040904E4", {}, {sixteen_bit_string("CompanyName", company), sixteen_bit_string("ProductName", product)});
    return sixteen_bit_block(
        "VS_VERSION_INFO", fixedBytes,
        {sixteen_bit_block("StringFileInfo", {}, {table}),
         sixteen_bit_block("VarFileInfo", {}, {sixteen_bit_block("Translation", translation, {})})});
}

// The resource table precedes the data it locates, so both offsets are written as 0 and patched
// once the data has its place. Offsets and lengths are 16-bit counts of units, not bytes.
NeImage ne_image_with_version_resource(const std::string& versionResource, uint16_t shift) {
    NeImage image;
    std::string& bytes = image.bytes;
    IMAGE_DOS_HEADER dos{};
    dos.e_magic = IMAGE_DOS_SIGNATURE;
    dos.e_lfanew = sizeof(IMAGE_DOS_HEADER);
    append(bytes, dos);

    // The resource table: the shift, a font, the version resource, the end;
    // then an empty resident-name table.
    const size_t unit = size_t{1} << shift;
    std::string table;
    append(table, shift);
    const auto appendType = [&table](uint16_t type) {
        append(table, static_cast<uint16_t>(kNumbered | type));
        append(table, uint16_t{1});
        append(table, uint32_t{0});
    };
    const auto appendName = [&table](uint16_t offset, uint16_t length, uint16_t id) {
        for (const uint16_t word : {offset, length, uint16_t{0x30}, static_cast<uint16_t>(kNumbered | id), uint16_t{0},
                                    uint16_t{0}})
            append(table, word);
    };
    // The font's name record starts after its 8-byte type record, and its first word is the offset
    // to patch.
    const size_t fontOffsetAt = table.size() + 8;
    appendType(kFontType);
    appendName(0, 1, 1);
    const size_t versionCountAt = table.size() + 2;
    appendType(kVersionType);
    const size_t versionOffsetAt = table.size();
    // The length is rounded up to whole units: at shift 4, 100 bytes count as 7 units of 16.
    appendName(0, static_cast<uint16_t>((versionResource.size() + unit - 1) / unit), VS_VERSION_INFO);
    // A zero type word ends the list of types; the byte after it is the empty resident-name table,
    // which `ne_restab` addresses as the table's last byte.
    append(table, uint16_t{0});
    table += '\0';

    IMAGE_OS2_HEADER ne{};
    ne.ne_magic = IMAGE_OS2_SIGNATURE;
    ne.ne_ver = 5;
    // Counted from the NE header, not from the start of the file.
    ne.ne_rsrctab = sizeof(IMAGE_OS2_HEADER);
    ne.ne_restab = static_cast<WORD>(sizeof(IMAGE_OS2_HEADER) + table.size() - 1);
    ne.ne_exetyp = 2;  // Windows
    append(bytes, ne);
    const size_t tableAt = bytes.size();
    image.shiftAt = tableAt;
    image.versionCountAt = tableAt + versionCountAt;
    image.versionOffsetAt = tableAt + versionOffsetAt;
    bytes += table;

    // A font of one unit, then the version resource, each on a unit boundary.
    bytes.resize((bytes.size() + unit - 1) / unit * unit, '\0');
    // At shift 4 the table ends at 173 and is padded to 176, so the font's offset is 11. Its 16
    // bytes end on a boundary again, which puts the version resource at 192, offset 12.
    put_le16(bytes, tableAt + fontOffsetAt, static_cast<uint16_t>(bytes.size() / unit));
    bytes.append(unit, 'F');
    put_le16(bytes, image.versionOffsetAt, static_cast<uint16_t>(bytes.size() / unit));
    image.resourceAt = bytes.size();
    bytes += versionResource;
    return image;
}

LeImage le_image_with_version_resource(const std::string& versionResource) {
    LeImage image;
    std::string& bytes = image.bytes;
    IMAGE_DOS_HEADER dos{};
    dos.e_magic = IMAGE_DOS_SIGNATURE;
    dos.e_lfanew = sizeof(IMAGE_DOS_HEADER);
    append(bytes, dos);
    IMAGE_VXD_HEADER le{};
    le.e32_magic = IMAGE_VXD_SIGNATURE;
    le.e32_cpu = 2;  // 80386
    le.e32_os = 4;   // Windows 386
    le.e32_pagesize = 0x1000;
    constexpr size_t kResourceHeaderBytes = 12;
    // Both positions are computed before the LE header is appended, since that header stores them.
    // Here the resource offset counts from the file's start, and its length includes the 12-byte
    // resource header.
    image.headerAt = bytes.size() + sizeof(IMAGE_VXD_HEADER);
    image.resourceAt = image.headerAt + kResourceHeaderBytes;
    le.e32_winresoff = static_cast<DWORD>(image.headerAt);
    le.e32_winreslen = static_cast<DWORD>(kResourceHeaderBytes + versionResource.size());
    image.resourceOffsetAt = bytes.size() + offsetof(IMAGE_VXD_HEADER, e32_winresoff);
    image.resourceLengthAt = bytes.size() + offsetof(IMAGE_VXD_HEADER, e32_winreslen);
    append(bytes, le);
    // The resource file's header: numbered type and name, flags, size.
    bytes += '\xFF';
    // The 0xFF byte before each of these two words says that a number follows instead of a text
    // name.
    append(bytes, uint16_t{16});
    bytes += '\xFF';
    append(bytes, uint16_t{VS_VERSION_INFO});
    append(bytes, uint16_t{0x30});
    append(bytes, static_cast<uint32_t>(versionResource.size()));
    bytes += versionResource;
    return image;
}

// Returns the first match at any byte position. The NUL is searched for too, so "Company" does not
// match CompanyName, though "Name" matches its end. In a 32-bit style version block, wLength lies
// 6 bytes before the result.
size_t offset_of_key(const std::string& bytes, std::u16string_view key) {
    std::string text = utf16_bytes(key);
    const size_t at = bytes.find(text);
    if (at == std::string::npos)
        throw std::invalid_argument("no such key in the image");
    return at;
}

// Overwrites two bytes that must already exist; the string never grows. 0x1234 is stored as 34 12.
void put_le16(std::string& bytes, size_t at, uint16_t value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

void put_le32(std::string& bytes, size_t at, uint32_t value) {
    put_le16(bytes, at, static_cast<uint16_t>(value & 0xFFFF));
    put_le16(bytes, at + 2, static_cast<uint16_t>(value >> 16));
}

}  // namespace testing_support
