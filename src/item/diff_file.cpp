#include "item/diff_file.h"

#include "file/real_file_system.h"

DiffFile::DiffFile() : headerColumns_(std::vector<ColumnDef>{fileItemColumn()}) {}

DiffFile::~DiffFile() = default;

int32_t DiffFile::checkChanged() {
    return change_check::NotPossible;
}

bool DiffFile::close() {
    return true;
}

std::optional<std::string> DiffFile::rowText(int32_t) {
    return std::nullopt;
}

std::filesystem::path DiffFile::path() const {
    return textFile_.path().path();
}

ColumnSet* DiffFile::headerColumns(int32_t) {
    return &headerColumns_;
}

int32_t DiffFile::addExtraLine(std::string_view) {
    return 0;
}

bool DiffFile::load(const std::filesystem::path&, const CompareSettings&, StatusIO*) {
    return false;
}

IFileSystem& DiffFile::files() const {
    return fileSystem() != nullptr ? *fileSystem() : RealFileSystem::shared();
}

void DiffFile::replaceSnapshot(const std::filesystem::path& path) {
    snapshot_.emplace(&files(), path);
}
