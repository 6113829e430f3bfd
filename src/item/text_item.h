#pragma once
// The temporary file that saving writes, held until it replaces the original.
#include <filesystem>
#include <utility>

#include "item/base_item.h"

class TextItem : public BaseItem {
public:
    explicit TextItem(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path() const override { return path_; }

private:
    std::filesystem::path path_;
};
