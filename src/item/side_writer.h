#pragma once
// How an edited side reaches its file: the text is built into a numbered file
// beside it, then that file replaces the original. The main window goes
// through this so that tests can make either step fail.
#include <cstdint>
#include <memory>
#include <vector>

#include "item/base_item.h"
#include "item/text_item.h"

struct DiffRow;

class ISideWriter {
public:
    virtual ~ISideWriter() = default;
    // Null (or an exception) when the text cannot be built.
    virtual std::unique_ptr<TextItem> build(BaseItem& item, const std::vector<DiffRow>& rows, uint32_t sideFlag) = 0;
    virtual SaveCommit commit(BaseItem& item, TextItem& text, bool backup) = 0;
};

class BaseItemSideWriter final : public ISideWriter {
public:
    std::unique_ptr<TextItem> build(BaseItem& item, const std::vector<DiffRow>& rows, uint32_t sideFlag) override {
        return item.buildSavedText(rows, sideFlag);
    }
    SaveCommit commit(BaseItem& item, TextItem& text, bool backup) override { return item.commitSave(text, backup); }
};
