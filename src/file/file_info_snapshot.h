#pragma once
// What a file's directory entry was when the program read it, to notice later
// that someone else changed or removed the file.
#include <filesystem>

#include "file/change_check.h"
#include "file/file_system.h"
#include "file/folder_entry.h"

class FileInfoSnapshot {
public:
    // Remembers the path's entry now; a failing search throws out of here.
    FileInfoSnapshot(IFileSystem* fileSystem, std::filesystem::path path);

    // Never throw: a failure is logged and gives ChangeCheck::Failed; with
    // nothing remembered, ChangeCheck::NotPossible.
    ChangeCheck check() const;
    // As check(), and a changed entry becomes the remembered one.
    ChangeCheck checkAndRemember();

    const FFPtr& remembered() const { return remembered_; }

private:
    ChangeCheck compareWithDisk(const char* operation, FFPtr& current) const;

    IFileSystem* fileSystem_;
    std::filesystem::path path_;
    FFPtr remembered_;
};
