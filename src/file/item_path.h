#pragma once
// One side's path with the verdicts that are costly to repeat: what the path
// names and whether its file is an archive by content.
#include <cstdint>
#include <filesystem>

class IFileSystem;

enum class PathKind : int32_t {
    Unclassified = 0,
    Missing = 1,
    File = 2,
    Folder = 3,
    Wildcard = 4,  // a mask in the last component, inside an existing folder
    Empty = 5,
};

// The last component holds '*' or '?'; other components are not looked at.
bool hasWildcard(const std::filesystem::path& path);

class ItemPath {
public:
    ItemPath() = default;
    explicit ItemPath(const std::filesystem::path& path) { assign(path); }

    // Keeps the lexically normal form (backslashes, "." and ".." resolved),
    // spelt as Windows opens it (openedPath), and forgets both verdicts.
    void assign(const std::filesystem::path& path);

    PathKind classify(IFileSystem& fileSystem);
    // By name on every call; by content once per assigned path.
    bool isArchive(IFileSystem& fileSystem);

    const std::filesystem::path& path() const { return path_; }
    PathKind kind() const { return kind_; }

private:
    enum : uint8_t { NotTested = 0, Archive = 1, NotArchive = 2 };

    std::filesystem::path path_;
    PathKind kind_ = PathKind::Unclassified;
    uint8_t archiveVerdict_ = NotTested;
};
