/*
 * Removing a line empties its slot without erasing it, so later lines keep their index and id.
 */
#include "item/extra_line_store.h"

int32_t ExtraLineStore::add(std::string_view text) {
    lines_.emplace_back(std::string(text));
    ++size_;
    // Read after the append: the first line gives -1 - 1 = -2.
    return lastId();
}

const std::string* ExtraLineStore::find(int32_t id) const {
    if (id > FirstId)
        return nullptr;
    // Id -4 gives -2 + 4, index 2.
    const auto index = static_cast<size_t>(FirstId - static_cast<int64_t>(id));
    if (index >= lines_.size() || !lines_[index])
        return nullptr;
    return &*lines_[index];
}

bool ExtraLineStore::remove(int32_t id) {
    if (find(id) == nullptr)
        return false;
    lines_[static_cast<size_t>(FirstId - static_cast<int64_t>(id))].reset();
    --size_;
    return true;
}
