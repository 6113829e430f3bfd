/*
 * Builds a whole ustar archive in memory and hands it to write_file at the end, so a refused name
 * leaves nothing written. Each member becomes one header block followed by its bytes, padded to a
 * full block. The checksum covers the header, so it goes in after the other fields.
 */
#include "support/tar_file.h"

#include <stdexcept>

#include "support/temp_folder.h"

namespace testing_support {

namespace {

constexpr size_t kBlock = 512;
constexpr size_t kNameField = 100;
constexpr size_t kModeAt = 100;
constexpr size_t kOwnerAt = 108;
constexpr size_t kGroupAt = 116;
constexpr size_t kIdWidth = 8;
constexpr size_t kSizeAt = 124;
constexpr size_t kTimeAt = 136;
constexpr size_t kNumberWidth = 12;
constexpr size_t kChecksumAt = 148;
constexpr size_t kChecksumWidth = 8;
constexpr size_t kChecksumDigits = 6;
constexpr size_t kTypeAt = 156;
constexpr size_t kMagicAt = 257;
constexpr uint64_t kFileMode = 0644;

// `width` - 1 octal digits and a NUL, as tar keeps its numbers.
void put_octal(std::string& header, size_t at, size_t width, uint64_t value) {
    // Fills from the right, lowest digit first: width 8 and 0644 give "0000644" and the NUL.
    // Digits beyond the field are dropped without notice.
    for (size_t i = width - 1; i-- > 0;) {
        header[at + i] = static_cast<char>('0' + (value & 7));
        value >>= 3;
    }
    header[at + width - 1] = '\0';
}

}  // namespace

void write_tar(const std::filesystem::path& path, const std::vector<TarMember>& members, uint64_t mtime) {
    std::string out;
    for (const TarMember& member : members) {
        if (member.name.size() >= kNameField)
            throw std::invalid_argument("tar member name too long");
        std::string header(kBlock, '\0');
        header.replace(0, member.name.size(), member.name);
        put_octal(header, kModeAt, kIdWidth, kFileMode);
        put_octal(header, kOwnerAt, kIdWidth, 0);
        put_octal(header, kGroupAt, kIdWidth, 0);
        put_octal(header, kSizeAt, kNumberWidth, member.bytes.size());
        put_octal(header, kTimeAt, kNumberWidth, mtime);
        header.replace(kChecksumAt, kChecksumWidth, kChecksumWidth, ' ');
        header[kTypeAt] = '0';
        // The length is given because the text holds a NUL, and the literal is split so that the
        // zeros after it do not join the octal escape.
        header.replace(kMagicAt, 8, std::string("ustar\0" "00", 8));
        // The checksum is taken with its own field blank.
        uint64_t sum = 0;
        for (const char c : header)
            sum += static_cast<unsigned char>(c);
        // Six digits are enough: 512 bytes of 255 sum to 130560, below 8^6 = 262144.
        put_octal(header, kChecksumAt, kChecksumDigits + 1, sum);
        header[kChecksumAt + kChecksumDigits + 1] = ' ';
        out += header;
        out += member.bytes;
        // 700 bytes leave 188 in the last block and get 324 zeros; the outer remainder keeps an
        // empty or exactly full member from gaining a whole block.
        out.append((kBlock - member.bytes.size() % kBlock) % kBlock, '\0');
    }
    out.append(2 * kBlock, '\0');
    write_file(path, out);
}

}  // namespace testing_support
