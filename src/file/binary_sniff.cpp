/*
 * Judges a file by its first block: a NUL there means binary unless a byte-order mark comes first,
 * and a failed or short read answers false.
 */
#include "file/binary_sniff.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "file/file_file_reader.h"

bool isBinaryFile(const std::filesystem::path& path) {
    FileFileReader reader;
    try {
        reader.open(path, FileMode::Read);
    } catch (const std::exception&) {
        return false;
    }
    const int64_t count = std::min(reader.size(), kBinarySniffBytes);
    std::vector<unsigned char> head(static_cast<size_t>(count));
    if (count == 0 || reader.readAt(head.data(), count, 0) != 0)
        return false;
    const auto startsWith = [&head](std::initializer_list<unsigned char> mark) {
        return head.size() >= mark.size() && std::equal(mark.begin(), mark.end(), head.begin());
    };
    // UTF-16 stores ASCII characters with a zero byte each, so marked text must be let out before
    // the search.
    if (startsWith({0xEF, 0xBB, 0xBF}) || startsWith({0xFF, 0xFE}) || startsWith({0xFE, 0xFF}))
        return false;
    return std::find(head.begin(), head.end(), 0) != head.end();
}
