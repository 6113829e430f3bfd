/*
 * Holds one path in the form it is opened by and asks the file system what it names. classify()
 * asks anew on each call, while isArchive() calls it only if the kind is still Unclassified, so a
 * kind once found stands until classify() or assign() runs again.
 */
#include "file/item_path.h"

#include <string>

#include "file/archive_signature.h"
#include "file/file_system.h"
#include "file/long_path.h"
#include "util/str.h"

bool hasWildcard(const std::filesystem::path& path) {
    return path.filename().native().find_first_of(L"*?") != std::wstring::npos;
}

void ItemPath::assign(const std::filesystem::path& path) {
    // Named as Windows opens it, so that what is listed below it is opened
    // below the same folder.
    path_ = openedPath(lexicallyNormalPath(path).native());
    kind_ = PathKind::Unclassified;
    archiveVerdict_ = NotTested;
}

PathKind ItemPath::classify(IFileSystem& fileSystem) {
    // The mask goes before the file tests: for C:\src\*.cpp the folder C:\src decides between
    // Wildcard and Missing.
    if (path_.empty())
        kind_ = PathKind::Empty;
    else if (hasWildcard(path_))
        kind_ = fileSystem.isDirectory(path_.parent_path()) ? PathKind::Wildcard : PathKind::Missing;
    else if (fileSystem.isFile(path_))
        kind_ = PathKind::File;
    else if (fileSystem.isDirectory(path_))
        kind_ = PathKind::Folder;
    else
        kind_ = PathKind::Missing;
    return kind_;
}

bool ItemPath::isArchive(IFileSystem& fileSystem) {
    if (path_.empty())
        return false;
    if (kind_ == PathKind::Unclassified)
        classify(fileSystem);
    if (kind_ != PathKind::File)
        return false;
    const std::string name = str::path_to_utf8(path_.filename());
    // The name settles it without a look at the content.
    if (isArchiveName(name))
        return true;
    if (archiveVerdict_ == NotTested)
        archiveVerdict_ = isArchiveContent(fileSystem, path_, name) ? Archive : NotArchive;
    return archiveVerdict_ == Archive;
}
