#include "file/file_info_snapshot.h"

#include <exception>

#include "util/logging.h"
#include "util/str.h"

FileInfoSnapshot::FileInfoSnapshot(IFileSystem* fileSystem, std::filesystem::path path)
    : fileSystem_(fileSystem), path_(std::move(path)), remembered_(fileSystem_->findEntry(path_)) {}

// The full write time, not the one-second local time words: a rewrite of the
// same size within the same second must count as a change, or the program
// would keep stale line offsets and later save over the other writer's text.
ChangeCheck FileInfoSnapshot::compareWithDisk(const char* operation, FFPtr& current) const {
    if (!remembered_)
        return ChangeCheck::NotPossible;
    try {
        current = fileSystem_->findEntry(path_);
        if (!current)
            return ChangeCheck::Gone;
        if (current->writeTime == remembered_->writeTime && current->size == remembered_->size)
            return ChangeCheck::Unchanged;
        return ChangeCheck::Changed;
    } catch (const std::exception& e) {
        logging::error("{} failed for '{}': {}", operation, str::path_to_utf8(path_), e.what());
    } catch (...) {
        logging::error("{} failed for '{}': unknown exception", operation, str::path_to_utf8(path_));
    }
    current.reset();
    return ChangeCheck::Failed;
}

ChangeCheck FileInfoSnapshot::check() const {
    FFPtr current;
    return compareWithDisk("check", current);
}

ChangeCheck FileInfoSnapshot::checkAndRemember() {
    FFPtr current;
    const ChangeCheck result = compareWithDisk("checkAndRemember", current);
    if (result == ChangeCheck::Changed)
        remembered_ = std::move(current);
    return result;
}
