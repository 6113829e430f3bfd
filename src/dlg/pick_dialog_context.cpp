#include "dlg/pick_dialog_context.h"

#include "util/str.h"

std::optional<std::string> PickDialogContext::filterPattern() {
    if (fileName_ == "*.*" || fileName_ == "*")
        return std::nullopt;
    if (fileName_.find_first_of("*?") != std::string::npos)
        return fileName_;
    return std::nullopt;
}

void PickDialogContext::setPath(const std::string& path) {
    folder_ = std::filesystem::path(str::to_utf16(path));
    if (std::filesystem::is_directory(folder_)) {
        fileName_.clear();
        return;
    }
    fileName_ = str::path_to_utf8(folder_.filename());
    std::filesystem::path parent = folder_.parent_path();
    folder_ = parent.empty() ? std::filesystem::path(L"./") : parent;
}
