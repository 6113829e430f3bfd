#pragma once
// A plain ustar archive of a few files, written byte by byte, for the tests
// that compare an archive side with a folder.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

struct TarMember {
    std::string name;  // '/' between folders; under 100 bytes
    std::string bytes;
};

// Every member written at `mtime` (seconds since 1970).
void write_tar(const std::filesystem::path& path, const std::vector<TarMember>& members, uint64_t mtime);

}  // namespace testing_support
