#pragma once
// The three file-system questions that path recognition asks: is it a file,
// is it a folder, and a few bytes of its content. Tests inject their own.
#include <cstddef>
#include <cstdint>
#include <filesystem>

class PathQueries {
public:
    virtual ~PathQueries() = default;
    // True for anything that exists and is not a folder.
    virtual bool isFile(const std::filesystem::path& path) const = 0;
    virtual bool isDirectory(const std::filesystem::path& path) const = 0;
    // The number of bytes read; 0 when the file cannot be opened or the offset
    // lies beyond its end. Never throws.
    virtual size_t readAt(const std::filesystem::path& path, uint64_t offset, void* buffer,
                          size_t count) const = 0;
};

// Answers from the Windows file system. A missing path is no error; any other
// failure to query a path throws a WindowsException naming it.
class WinPathQueries final : public PathQueries {
public:
    bool isFile(const std::filesystem::path& path) const override;
    bool isDirectory(const std::filesystem::path& path) const override;
    size_t readAt(const std::filesystem::path& path, uint64_t offset, void* buffer,
                  size_t count) const override;
};
