#pragma once
// Tells binary files from text: a NUL byte near the start, unless a
// byte-order mark says the file is Unicode text.
#include <cstdint>
#include <filesystem>

constexpr int64_t kBinarySniffBytes = 65536;

// False for a file that cannot be opened, an empty file and one that starts
// with a UTF-8 or UTF-16 byte-order mark.
bool isBinaryFile(const std::filesystem::path& path);
