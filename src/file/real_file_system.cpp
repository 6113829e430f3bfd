#include "file/real_file_system.h"

#include <windows.h>

#include <algorithm>
#include <system_error>
#include <vector>

#include "file/find_file.h"
#include "file/handle_changes.h"
#include "util/write_all.h"
#include "util/kernel_handle.h"

namespace {

bool meansMissing(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_NETNAME_DELETED:
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY: return true;
    default: return false;
    }
}

std::error_code systemError(DWORD error) {
    return {static_cast<int>(error), std::system_category()};
}

// What a replaced file passes on to the file that takes its place.
constexpr DWORD kCarriedAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// What a copy takes over from its source, as CopyFile does.
constexpr DWORD kCopiedAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                    FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
// A copy reads and writes in pieces of this size.
constexpr DWORD kCopyPiece = 1 << 20;
// The source may be read, written, renamed or deleted meanwhile, as CopyFile lets it.
constexpr DWORD kCopySourceShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// What a copy of bytes ended with: 0 or the Windows error, and whether
// reading the source failed rather than writing the target.
struct CopyOutcome {
    DWORD error = ERROR_SUCCESS;
    bool reading = false;
};

// Writes all of the source's bytes to the target.
CopyOutcome copyBytes(HANDLE source, HANDLE target) {
    std::vector<char> piece(kCopyPiece);
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(source, piece.data(), kCopyPiece, &read, nullptr))
            return {GetLastError(), true};
        if (read == 0)
            return {};
        if (const uint32_t error = write_all(target, piece.data(), read); error != ERROR_SUCCESS)
            return {error, false};
    }
}

// INVALID_FILE_ATTRIBUTES for a missing path; other failures throw under the
// operation's name.
DWORD attributesOf(const std::filesystem::path& path, const char* operation) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (!meansMissing(error))
            throw std::filesystem::filesystem_error(operation, path, systemError(error));
    }
    return attributes;
}

}  // namespace

RealFileSystem& RealFileSystem::shared() {
    static RealFileSystem instance;
    return instance;
}

bool RealFileSystem::exists(const std::filesystem::path& path) {
    return attributesOf(path, "exists") != INVALID_FILE_ATTRIBUTES;
}

bool RealFileSystem::isFile(const std::filesystem::path& path) {
    const DWORD attributes = attributesOf(path, "exists");
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool RealFileSystem::isDirectory(const std::filesystem::path& path) {
    const DWORD attributes = attributesOf(path, "status");
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool RealFileSystem::remove(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return RemoveDirectoryW(path.c_str()) != 0;
    if (attributes & FILE_ATTRIBUTE_READONLY)
        SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    if (DeleteFileW(path.c_str()))
        return true;
    if (attributes & FILE_ATTRIBUTE_READONLY)
        SetFileAttributesW(path.c_str(), attributes);
    return false;
}

// Deleting needs only the right to delete; opening for it is refused while
// another handle denies deletion.
void RealFileSystem::checkRemovable(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        throw std::filesystem::filesystem_error("removable", path, systemError(GetLastError()));
    // A file cannot take a folder's place, nor is a folder deleted as a file is.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        throw std::filesystem::filesystem_error("removable", path, systemError(ERROR_ACCESS_DENIED));
    const FileHandle file(CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file)
        throw std::filesystem::filesystem_error("removable", path, systemError(GetLastError()));
}

// Windows refuses to replace a read-only file: it loses the attribute for
// the moment of the rename, and gets it back when the rename fails.
void RealFileSystem::rename(const std::filesystem::path& from, const std::filesystem::path& to) {
    constexpr DWORD kFlags = MOVEFILE_COPY_ALLOWED | MOVEFILE_REPLACE_EXISTING;
    if (MoveFileExW(from.c_str(), to.c_str(), kFlags))
        return;
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesW(to.c_str());
    if (error != ERROR_ACCESS_DENIED || attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != FILE_ATTRIBUTE_READONLY ||
        !SetFileAttributesW(to.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY))
        throw std::filesystem::filesystem_error("rename", from, to, systemError(error));
    if (!MoveFileExW(from.c_str(), to.c_str(), kFlags)) {
        const DWORD again = GetLastError();
        SetFileAttributesW(to.c_str(), attributes);
        throw std::filesystem::filesystem_error("rename", from, to, systemError(again));
    }
}

// Without MOVEFILE_COPY_ALLOWED the move is a rename, which swaps the name
// from the old file to the new one in one step.
void RealFileSystem::replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    const DWORD old = GetFileAttributesW(to.c_str());
    const DWORD own = GetFileAttributesW(from.c_str());
    const bool carry = old != INVALID_FILE_ATTRIBUTES && own != INVALID_FILE_ATTRIBUTES &&
                       (old & kCarriedAttributes) != (own & kCarriedAttributes);
    if (carry)
        SetFileAttributesW(from.c_str(), (own & ~kCarriedAttributes) | (old & kCarriedAttributes));
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        if (carry)
            SetFileAttributesW(from.c_str(), own);
        throw std::filesystem::filesystem_error("replace", from, to, systemError(error));
    }
}

void RealFileSystem::link(const std::filesystem::path& existing, const std::filesystem::path& newName) {
    if (!CreateHardLinkW(newName.c_str(), existing.c_str(), nullptr))
        throw std::filesystem::filesystem_error("link", existing, newName, systemError(GetLastError()));
}

// Made through its own handle rather than by CopyFile, so that the caller
// learns of the new file before any byte is in it, and the write time is
// the one set, whatever the closing does.
void RealFileSystem::copyFile(const std::filesystem::path& from, const std::filesystem::path& to,
                              const CopySteps& steps) {
    const auto fail = [&](DWORD error) {
        throw std::filesystem::filesystem_error("copy", from, to, systemError(error));
    };
    const auto failReading = [&](DWORD error) { throw CopySourceError("copy", from, to, systemError(error)); };
    const FileHandle source(CreateFileW(from.c_str(), GENERIC_READ, kCopySourceShare, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!source)
        failReading(GetLastError());
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(source.get(), FileBasicInfo, &basic, sizeof basic))
        failReading(GetLastError());
    // Read-only only once it is written: a read-only file cannot be deleted
    // should the copy fail.
    const DWORD attributes = basic.FileAttributes & kCopiedAttributes;
    const DWORD writable = attributes & ~FILE_ATTRIBUTE_READONLY;
    FileHandle target(CreateFileW(to.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                  writable != 0 ? writable : FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!target)
        fail(GetLastError());
    const auto failMade = [&](DWORD error, bool reading = false) {
        FILE_BASIC_INFO cleared{};  // zero times are left as they are
        cleared.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        SetFileInformationByHandle(target.get(), FileBasicInfo, &cleared, sizeof cleared);
        mark_for_deletion(target.get());
        target.close();
        if (reading)
            failReading(error);
        fail(error);
    };
    if (steps.made)
        steps.made();
    if (const CopyOutcome copied = copyBytes(source.get(), target.get()); copied.error != ERROR_SUCCESS)
        failMade(copied.error, copied.reading);
    FILE_BASIC_INFO finished{};
    finished.LastWriteTime = basic.LastWriteTime;
    finished.FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
    if (!SetFileInformationByHandle(target.get(), FileBasicInfo, &finished, sizeof finished))
        failMade(GetLastError());
    if (steps.written)
        steps.written();
    if (!FlushFileBuffers(target.get()))
        failMade(GetLastError());
    if (!target.close()) {
        const DWORD error = GetLastError();
        remove(to);
        fail(error);
    }
}

std::filesystem::path RealFileSystem::makeNumbered(const std::filesystem::path& path, const NameMaker& make,
                                                   uint32_t& error) {
    return make_first_free(path, Numbering::Extension, make, error);
}

FFPtr RealFileSystem::findEntry(const std::filesystem::path& path) {
    FindFile find(path.native());
    return find.entry();
}

size_t RealFileSystem::readAt(const std::filesystem::path& path, uint64_t offset, void* buffer, size_t count) {
    if (buffer == nullptr || count == 0)
        return 0;
    const FileHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return 0;
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(file.get(), position, nullptr, FILE_BEGIN))
        return 0;
    size_t total = 0;
    auto* bytes = static_cast<char*>(buffer);
    while (total < count) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(count - total, 1u << 30));
        DWORD read = 0;
        if (!ReadFile(file.get(), bytes + total, chunk, &read, nullptr) || read == 0)
            break;
        total += read;
    }
    return total;
}
