#pragma once
// A small PE image holding nothing but a version resource, written byte by
// byte, with the offsets of the fields the crafted-file tests change.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// One block of a VS_VERSIONINFO: a key, a value and the blocks inside it.
struct VersionBlockSpec {
    std::u16string key;
    std::string value;  // the bytes; a text value holds its characters and NUL
    bool text = false;  // wType 1: wValueLength counts characters
    std::vector<VersionBlockSpec> children;
};

// The bytes of a block with its children, each child on a 4-byte boundary.
std::string version_block(const VersionBlockSpec& block);

// A String block: `text` and its NUL.
VersionBlockSpec version_string(std::u16string key, std::u16string_view text);

// A VS_VERSIONINFO: file version 1.2.3.4, product version 5.6.7.8, an
// application for Windows NT; CompanyName and ProductName under 040904B0,
// which VarFileInfo lists.
std::string sample_version_resource(std::u16string_view company, std::u16string_view product);

struct PeImage {
    std::string bytes;
    // File offsets of fields a test may change.
    size_t sectionCountAt = 0;    // NumberOfSections of the file header
    size_t sectionRawSizeAt = 0;  // SizeOfRawData of the one section, .rsrc
    size_t typeEntryDataAt = 0;   // OffsetToData of the RT_VERSION entry of the root directory
    size_t dataEntryRvaAt = 0;    // OffsetToData of the version resource's data entry
    size_t dataEntrySizeAt = 0;   // its Size
    size_t resourceAt = 0;        // the VS_VERSIONINFO
};

// An image whose only section holds the resource directory
// RT_VERSION / VS_VERSION_INFO / 0x0409 and `versionResource`.
PeImage pe_image_with_version_resource(const std::string& versionResource, bool sixtyFourBit = true);

// One language of a version resource and the resource in it.
struct LanguageResource {
    uint16_t language = 0;
    std::string versionResource;
};

// The same with RT_VERSION / VS_VERSION_INFO in each language, listed in the
// order given; the offsets are those of the first.
PeImage pe_image_with_version_resources(const std::vector<LanguageResource>& languages, bool sixtyFourBit = true);

// A 16-bit VS_VERSIONINFO (keys and texts in bytes, no type words): file
// version 1.2.3.4, product version 5.6.7.8, for MS-DOS and Windows 16, of the
// type and subtype given; CompanyName and ProductName under 040904E4, which
// VarFileInfo lists.
std::string sample_sixteen_bit_version_resource(std::string_view company, std::string_view product,
                                                uint32_t fileType, uint32_t fileSubtype);

// A 16-bit NE file whose resource table lists a font, then the version
// resource, which follows at a multiple of 1 << shift.
struct NeImage {
    std::string bytes;
    size_t shiftAt = 0;          // the resource table's alignment shift
    size_t versionCountAt = 0;   // the count of names of the version type
    size_t versionOffsetAt = 0;  // the version resource's offset, in units of the alignment
    size_t resourceAt = 0;       // the VS_VERSIONINFO
};
NeImage ne_image_with_version_resource(const std::string& versionResource, uint16_t shift = 4);

// An LE virtual device driver whose header points to its Windows resource:
// a resource file's header for RT_VERSION / VS_VERSION_INFO, then the
// 16-bit VS_VERSIONINFO.
struct LeImage {
    std::string bytes;
    size_t resourceOffsetAt = 0;  // e32_winresoff
    size_t resourceLengthAt = 0;  // e32_winreslen
    size_t headerAt = 0;          // the resource file's header
    size_t resourceAt = 0;        // the VS_VERSIONINFO
};
LeImage le_image_with_version_resource(const std::string& versionResource);

// The file offset of the UTF-16 text `key` (a block's key) in `bytes`.
size_t offset_of_key(const std::string& bytes, std::u16string_view key);

void put_le16(std::string& bytes, size_t at, uint16_t value);
void put_le32(std::string& bytes, size_t at, uint32_t value);

}  // namespace testing_support
