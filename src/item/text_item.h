#pragma once
// The temporary file that saving writes, held until it replaces the original,
// with the record that marks it as a running save's own.
#include <filesystem>
#include <memory>

#include "file/text_file.h"
#include "file/unfinished_saves.h"
#include "item/base_item.h"

class TextItem : public BaseItem {
public:
    explicit TextItem(std::unique_ptr<TextFile> file, SaveClaim claim = {})
        : file_(std::move(file)), claim_(std::move(claim)) {}
    std::filesystem::path path() const override { return file_ ? file_->path().path() : std::filesystem::path{}; }

    TextFile& file() { return *file_; }

private:
    std::unique_ptr<TextFile> file_;
    SaveClaim claim_;
};
