#pragma once
// Lists a folder tree for a folder item: every entry as a shared FF, each
// folder followed by its contents.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "file/find_file.h"
#include "file/folder_entry.h"

class StatusIO;

struct FolderTreeRequest {
    std::filesystem::path root;
    std::string includeMasks;  // files only; empty takes every file
    std::string excludeMasks;  // files and folders; empty leaves nothing out
    int32_t levels = 0;        // folder levels entered below the root
    int32_t threads = 1;
    FindFileOpener openFind;
    StatusIO* status = nullptr;
};

// False when aborted, with `output` untouched; a folder that cannot be listed
// throws.
bool listFolderTree(const FolderTreeRequest& request, std::vector<FFPtr>& output);
