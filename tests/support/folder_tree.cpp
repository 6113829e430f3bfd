/*
 * Creates files and folders and stamps them with write times given in local time. The times pass
 * through utcStamp, since the file system takes UTC, and then setWriteTime, which serves files and
 * folders alike. A step that fails throws, so a test does not go on with a half-built tree.
 */
#include "support/folder_tree.h"

#include <stdexcept>

#include "support/temp_folder.h"
#include "util/kernel_handle.h"

namespace testing_support {

namespace {

FILETIME utcStamp(const LocalTime& when) {
    SYSTEMTIME local{};
    local.wYear = static_cast<WORD>(when.year);
    local.wMonth = static_cast<WORD>(when.month);
    local.wDay = static_cast<WORD>(when.day);
    local.wHour = static_cast<WORD>(when.hour);
    local.wMinute = static_cast<WORD>(when.minute);
    local.wSecond = static_cast<WORD>(when.second);
    SYSTEMTIME utc{};
    FILETIME stamp{};
    // A null zone means the system's current one: 12:00 in a zone two hours ahead of UTC becomes
    // 10:00. A value out of range, such as month 13, ends in the throw.
    if (!TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc) || !SystemTimeToFileTime(&utc, &stamp))
        throw std::runtime_error("cannot convert the local time");
    return stamp;
}

// Folders open only with backup semantics.
void setWriteTime(const std::filesystem::path& path, const LocalTime& when) {
    const FILETIME stamp = utcStamp(when);
    const FileHandle file(CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file)
        throw std::runtime_error("cannot open the entry to set its time");
    // The two nulls leave the creation and last access times alone.
    if (!SetFileTime(file.get(), nullptr, nullptr, &stamp))
        throw std::runtime_error("cannot set the entry's time");
}

}  // namespace

void write_file_at(const std::filesystem::path& path, const std::string& bytes, const LocalTime& when) {
    std::filesystem::create_directories(path.parent_path());
    write_file(path, bytes);
    // Comes last, as writing the bytes moves the write time.
    setWriteTime(path, when);
}

void set_folder_time(const std::filesystem::path& path, const LocalTime& when) {
    setWriteTime(path, when);
}

void make_folder(const std::filesystem::path& path, bool hidden) {
    std::filesystem::create_directories(path);
    if (hidden && !SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_HIDDEN))
        throw std::runtime_error("cannot hide the folder");
}

}  // namespace testing_support
