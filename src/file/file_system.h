#pragma once
// Every file-system question an item asks goes through this interface, so
// that tests can answer in place of the disk.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "file/folder_entry.h"
#include "util/numbered_file.h"

// The moments of a copy at which its caller may record what it makes.
struct CopySteps {
    // The new file exists, still empty: the file the copy goes on writing.
    std::function<void()> made;
    // Every byte is written and the file has the source's write time, set
    // rather than left to the system; the bytes are not yet flushed.
    std::function<void()> written;
};

// A copy that could not open or read its source throws this, with the
// system's code; any other failure of a copy is a plain filesystem_error.
class CopySourceError : public std::filesystem::filesystem_error {
public:
    using std::filesystem::filesystem_error::filesystem_error;
};

class IFileSystem {
public:
    virtual ~IFileSystem() = default;
    // Throw on failures other than a missing path.
    virtual bool exists(const std::filesystem::path& path) = 0;
    virtual bool isFile(const std::filesystem::path& path) = 0;
    virtual bool isDirectory(const std::filesystem::path& path) = 0;
    // A file (read-only too) or an empty folder; false when nothing was removed.
    virtual bool remove(const std::filesystem::path& path) = 0;
    // Throws, with the system's code, unless the file could be removed or
    // replaced now (a read-only one too): a missing path, a folder, or a
    // file someone holds open without letting it be deleted. Changes nothing.
    virtual void checkRemovable(const std::filesystem::path& path) = 0;
    // Replaces an existing target, a read-only one too; throws on failure.
    virtual void rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    // Puts the file `from` in the place of the file `to` in one rename,
    // never a copy: at every instant `to` names the old file or the new one.
    // The new file keeps the old one's hidden, system and not-indexed
    // attributes. Throws on failure with the system's code.
    virtual void replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    // A second name for an existing file (a hard link); throws on failure,
    // also where the volume has no links.
    virtual void link(const std::filesystem::path& existing, const std::filesystem::path& newName) = 0;
    // A copy under a name not yet taken, with the source's attributes and
    // write time, its bytes on the disk when the call returns; the steps
    // (either may be empty; neither may throw) are called as it passes
    // them. Throws on failure with the system's code, and what it made is
    // gone again.
    virtual void copyFile(const std::filesystem::path& from, const std::filesystem::path& to,
                          const CopySteps& steps) = 0;
    // Makes a file by `make` under the path with its extension replaced by
    // the first of .000 to .999 that it can be made under: a name taken (a
    // file or a folder), by another program or running copy too, gives way
    // to the next. The name made, or empty with `error` set
    // (ERROR_FILE_EXISTS when all are taken).
    virtual std::filesystem::path makeNumbered(const std::filesystem::path& path, const NameMaker& make,
                                               uint32_t& error) = 0;
    // The directory entry of the path (its first match for a pattern); null
    // when nothing matches; throws when the search itself fails.
    virtual FFPtr findEntry(const std::filesystem::path& path) = 0;
    // Bytes read; 0 when the file cannot be read there.
    virtual size_t readAt(const std::filesystem::path& path, uint64_t offset, void* buffer, size_t count) = 0;
};
