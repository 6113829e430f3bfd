#include "item/norvo_file.h"

#include "compare/diff_table.h"
#include "item/text_item.h"

NorvoFile::NorvoFile() = default;

NorvoFile::~NorvoFile() = default;

std::optional<std::string> NorvoFile::rowText(int32_t row) {
    if (row < -1) {
        const std::string* text = extraLines_.find(row);
        return text != nullptr ? std::optional<std::string>(*text) : std::nullopt;
    }
    return DiffFile::rowText(row);
}

bool NorvoFile::removeExtraLine(int32_t id) {
    return extraLines_.remove(id);
}

bool NorvoFile::isWritable() const {
    return true;
}

std::unique_ptr<TextItem> NorvoFile::buildSavedText(const std::vector<DiffRow>&, uint32_t) {
    return nullptr;
}

int32_t NorvoFile::commitSave(TextItem&, bool) {
    return 2;
}

int32_t NorvoFile::addExtraLine(std::string_view text) {
    return extraLines_.add(text);
}

std::unique_ptr<TextFile> NorvoFile::openTempOutput() {
    return nullptr;
}

bool NorvoFile::copyRange(TextFile& target, int64_t offset, int64_t length) {
    return textFile_.copyRange(target, offset, length);
}

void NorvoFile::writeExtraLine(TextFile&, int32_t) {}

void NorvoFile::refreshSnapshot() {}
