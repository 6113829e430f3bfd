#include "dlg/pick_dialog_context.h"

#include <exception>

#include "file/real_file_system.h"
#include "util/logging.h"
#include "util/str.h"

PickDialogContext::PickDialogContext() : files_(&RealFileSystem::shared()) {}

std::optional<std::string> PickDialogContext::filterPattern() {
    if (fileName_ == "*.*" || fileName_ == "*")
        return std::nullopt;
    if (fileName_.find_first_of("*?") != std::string::npos)
        return fileName_;
    return std::nullopt;
}

bool PickDialogContext::isFolder(const std::filesystem::path& path) {
    try {
        return files_->isDirectory(path);
    } catch (const std::exception& e) {
        logging::warn("cannot read the status of {}: {}", str::path_to_utf8(path), e.what());
        return false;
    }
}

void PickDialogContext::setPath(const std::string& path) {
    folder_ = std::filesystem::path(str::to_utf16(path));
    if (isFolder(folder_)) {
        fileName_.clear();
        return;
    }
    fileName_ = str::path_to_utf8(folder_.filename());
    std::filesystem::path parent = folder_.parent_path();
    folder_ = parent.empty() ? std::filesystem::path(L"./") : parent;
}

bool PickDialogContext::folderExists() {
    return isFolder(folder_);
}
