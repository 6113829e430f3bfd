#pragma once
// The first directory of a TIFF (the picture FreeImage decodes), classic or
// BigTIFF, in either byte order, read as the program needs it to tell what
// decoding the picture takes: its fields and the numbers they hold.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "item/image_header_reader.h"

class TiffDirectory {
public:
    // None when the file is no TIFF or its first directory cannot be read.
    static std::optional<TiffDirectory> read(const ImageBytesAt& bytesAt);

    bool has(uint16_t tag) const;
    // The field's first number, of a BYTE, SHORT, LONG or LONG8 field; none
    // without one.
    std::optional<uint64_t> first(uint16_t tag) const;
    // The largest of the field's numbers, walked through the file; none when
    // they cannot be read or are more than libtiff reads.
    std::optional<uint64_t> largest(uint16_t tag) const;
    // How many numbers the field holds; 0 without it.
    uint64_t count(uint16_t tag) const;
    // The field's first `most` numbers, or all of them when it holds fewer,
    // walked through the file; none when they cannot be read.
    std::optional<std::vector<uint64_t>> numbers(uint16_t tag, uint64_t most) const;

private:
    struct Field {
        uint16_t tag = 0;
        uint16_t type = 0;
        uint64_t count = 0;
        // The value, or where it lies when it does not fit here.
        uint8_t value[8] = {};
    };

    TiffDirectory(const ImageBytesAt& bytesAt, bool bigEndian, bool bigTiff);
    const Field* find(uint16_t tag) const;
    uint64_t number(const uint8_t* bytes, unsigned size) const;
    // Hands the field's first `most` numbers to `take` in turn; false when
    // they cannot be read.
    bool walk(const Field& field, uint64_t most, const std::function<void(uint64_t)>& take) const;

    ImageBytesAt bytesAt_;
    bool bigEndian_ = false;
    bool bigTiff_ = false;
    std::vector<Field> fields_;
};
