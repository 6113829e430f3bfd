#pragma once
// The base item a path becomes: a file item of the kind its name and content
// ask for, or a folder listing.
#include <filesystem>
#include <memory>
#include <string_view>

#include "settings/compare_settings.h"

class BaseItem;
class DiffFile;

// The name's last extension (".DLL", ".EXE", ".AX", ...) marks a file that
// may carry version resources.
bool isExecutableExtension(std::string_view utf8Name);

// Kinds of file item, tested in this order: the cheap tests first.
enum class FileItemKind {
    Executable,  // executable extension and a version resource
    Image,
    // An image whose header claims more than kMaxImageDecodeBytes to decode
    // and draw: never decoded, it is a binary file whose first row says so.
    UndecodedImage,
    // An image of a kind FreeImage has no reading for: a binary file whose
    // first row says so.
    UnreadableImage,
    Binary,
    Text,
};

// The extension comes from the display name, not the path: an extracted
// member or converter output lives under a temporary name. An image is
// recognised by its content alone.
FileItemKind fileItemKind(const std::filesystem::path& path, std::string_view displayName);

std::unique_ptr<DiffFile> createFileItem(const std::filesystem::path& path, std::string_view displayName);

// The listing of a folder, wildcard pattern, empty path or archive side.
std::unique_ptr<BaseItem> createDirectoryItem(const CompareSettings& settings);
