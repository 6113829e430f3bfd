#pragma once
// The rows of a compared pair as a content pass walks them.
#include "bgd/content_pass.h"

class ItemSelection;

class SelectionPassRows final : public ContentPassRows {
public:
    explicit SelectionPassRows(ItemSelection& selection) : selection_(selection) {}

    bool eligible() override;
    DiffTable& table() override;
    RowVerdict compareRow(int32_t index) override;

private:
    ItemSelection& selection_;
};
