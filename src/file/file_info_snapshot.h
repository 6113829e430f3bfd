#pragma once
// What a file's directory entry was when the program read it, to notice later
// that someone else changed or removed the file.
#include <filesystem>

#include "file/file_system.h"
#include "file/folder_entry.h"

class FileInfoSnapshot {
public:
    enum Result : int {
        NothingRemembered = -1,
        Unchanged = 0,
        Gone = 1,
        Changed = 2,
        CheckFailed = 3,
    };

    // Remembers the path's entry now; a failing search throws out of here.
    FileInfoSnapshot(IFileSystem* fileSystem, std::filesystem::path path);

    // Never throw: a failure is logged and gives CheckFailed.
    int check() const;
    // As check(), and a changed entry becomes the remembered one.
    int checkAndRemember();

    const FFPtr& remembered() const { return remembered_; }

private:
    int compareWithDisk(const char* operation, FFPtr& current) const;

    IFileSystem* fileSystem_;
    std::filesystem::path path_;
    FFPtr remembered_;
};
