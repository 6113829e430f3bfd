/*
 * Turns a 64-bit file index into an open handle through OpenFileById, asking for attribute access
 * alone, and sets `error` on success as well as on failure.
 */
#include "file/open_by_index.h"

namespace {

constexpr DWORD kByIndexAccess = FILE_READ_ATTRIBUTES;
constexpr DWORD kByIndexShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

FileHandle open_by_index(HANDLE folder, uint64_t index, uint32_t& error) {
    FILE_ID_DESCRIPTOR id{};
    id.dwSize = sizeof id;
    id.Type = FileIdType;
    id.FileId.QuadPart = static_cast<LONGLONG>(index);
    FileHandle file(OpenFileById(folder, &id, kByIndexAccess, kByIndexShare, nullptr, 0));
    error = file ? ERROR_SUCCESS : GetLastError();
    return file;
}
