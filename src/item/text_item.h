#pragma once
// The temporary file that saving writes, held until it replaces the original.
#include <filesystem>
#include <memory>

#include "file/text_file.h"
#include "item/base_item.h"

class TextItem : public BaseItem {
public:
    explicit TextItem(std::unique_ptr<TextFile> file) : file_(std::move(file)) {}
    std::filesystem::path path() const override { return file_ ? file_->path().path() : std::filesystem::path{}; }

    TextFile& file() { return *file_; }

private:
    std::unique_ptr<TextFile> file_;
};
