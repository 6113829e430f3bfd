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

// The file offset of the UTF-16 text `key` (a block's key) in `bytes`.
size_t offset_of_key(const std::string& bytes, std::u16string_view key);

void put_le16(std::string& bytes, size_t at, uint16_t value);
void put_le32(std::string& bytes, size_t at, uint32_t value);

}  // namespace testing_support
