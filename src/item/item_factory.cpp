/*
 * Sorts a file into one kind by reading its name and content, then builds the matching item
 * object. Both public file functions go through classify, so the reported kind and the created
 * item follow the same tests. What the image test learns travels along with the kind, so the item
 * is built without inspecting the picture again. Folder listings skip classification.
 */
#include "item/item_factory.h"

#include <array>
#include <string>

#include "file/binary_sniff.h"
#include "file/version_resource.h"
#include "item/bin_file.h"
#include "item/directory_object.h"
#include "item/exe_file.h"
#include "item/image_library.h"
#include "item/img_file.h"
#include "item/norvo_file.h"
#include "util/str.h"

namespace {

// Entries need the leading dot and upper case, because the name's extension is upper-cased before
// an exact comparison.
constexpr std::array<std::string_view, 16> kExecutableExtensions = {
    ".DLL", ".EXE", ".DRV", ".SYS", ".TTF", ".TTC", ".VXD", ".OCX",
    ".CPL", ".SCR", ".AX",  ".ACM", ".IME", ".MUI", ".EFI", ".FON",
};

// One that fails its checks counts too: it shows its content hash alone.
bool hasVersionResource(const std::filesystem::path& path) {
    return readVersionResource(path).state != VersionResource::State::Absent;
}

}  // namespace

bool isExecutableExtension(std::string_view utf8Name) {
    // Only the last dot counts: "a.txt.dll" gives ".dll", then ".DLL", and matches; "README" has
    // no dot and is rejected.
    const size_t dot = utf8Name.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    std::string extension(utf8Name.substr(dot));
    str::to_upper_ascii(extension);
    for (const std::string_view known : kExecutableExtensions)
        if (extension == known)
            return true;
    return false;
}

namespace {

struct ClassifiedFile {
    FileItemKind kind = FileItemKind::Text;
    ImageHeader image;             // of an image
    UnreadablePicture unreadable;  // of an image FreeImage has no reading for
};

ClassifiedFile classify(const std::filesystem::path& path, std::string_view displayName) {
    // The name test short-circuits, so other files are never searched for version resources. A
    // listed extension without such a resource falls through to the content tests.
    if (isExecutableExtension(displayName) && hasVersionResource(path))
        return {FileItemKind::Executable};
    const ImageFileVerdict image = inspectImageFile(path);
    if (image.unreadable)
        return {FileItemKind::UnreadableImage, {}, *image.unreadable};
    if (image.header)
        return {isDecodable(*image.header) ? FileItemKind::Image : FileItemKind::UndecodedImage, *image.header};
    if (isBinaryFile(path))
        return {FileItemKind::Binary};
    return {FileItemKind::Text};
}

}  // namespace

FileItemKind fileItemKind(const std::filesystem::path& path, std::string_view displayName) {
    return classify(path, displayName).kind;
}

std::unique_ptr<DiffFile> createFileItem(const std::filesystem::path& path, std::string_view displayName) {
    // Classifies afresh, so calling fileItemKind first repeats the file reads.
    const ClassifiedFile file = classify(path, displayName);
    switch (file.kind) {
    case FileItemKind::Executable: return std::make_unique<ExeFile>();
    case FileItemKind::Binary: return std::make_unique<BinFile>();
    case FileItemKind::Image: return std::make_unique<ImgFile>(file.image);
    case FileItemKind::UndecodedImage: return std::make_unique<BinFile>(undecodedImageText(file.image));
    case FileItemKind::UnreadableImage: return std::make_unique<BinFile>(unreadableImageText(file.unreadable));
    case FileItemKind::Text: break;
    }
    return std::make_unique<NorvoFile>();
}

std::unique_ptr<BaseItem> createDirectoryItem(const CompareSettings& settings) {
    return std::make_unique<DirectoryObject>(settings);
}
