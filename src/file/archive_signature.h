#pragma once
// Is a file an archive that can be opened like a folder? By its name (a fixed
// list of suffixes) or by the signature at the start of its content.
#include <filesystem>
#include <string_view>

class IFileSystem;

// The name ends, ASCII case-insensitively, with an archive suffix.
bool isArchiveName(std::string_view fileName);

// The content starts with an archive signature; a ZIP whose name is that of an
// office document does not count. fileName is the UTF-8 name of path.
bool isArchiveContent(IFileSystem& fileSystem, const std::filesystem::path& path, std::string_view fileName);
