#include "file/new_file.h"

#include <windows.h>

#include <utility>

#include "file/handle_changes.h"
#include "file/long_path.h"
#include "file/open_below.h"
#include "util/numbered_file.h"
#include "util/unforeseeable_name.h"

namespace {

// The folder is held to make the file in it and rename it there; others may
// still use the folder as they like.
constexpr DWORD kBesideFolderAccess = FILE_TRAVERSE | FILE_READ_ATTRIBUTES;
constexpr DWORD kBesideFolderShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Renamed through its handle; others may read it meanwhile, but neither write,
// rename nor delete it.
constexpr DWORD kNewFileAccess = GENERIC_WRITE | DELETE;
constexpr DWORD kNewFileShare = FILE_SHARE_READ;
constexpr std::wstring_view kNewFileExtension = L".tmp";

// Windows refuses to put a file in the place of a read-only one by a
// rename; Wine replaces it. Asking first, in the folder held, gives both the
// same answer.
uint32_t replaceable(HANDLE folder, const std::wstring& name) {
    const BelowOpen present = open_below(folder, name, FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         BelowDisposition::Open, BelowKind::Any);
    FILE_BASIC_INFO basic{};
    if (present.handle && GetFileInformationByHandleEx(present.handle.get(), FileBasicInfo, &basic, sizeof basic) &&
        (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0)
        return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

FileHandle open_held_folder(const std::filesystem::path& folder, uint32_t& error) {
    std::wstring extended;
    try {
        extended = toExtendedLengthPath(folder.empty() ? std::wstring(L".") : folder.native());
    } catch (const std::exception&) {
        error = ERROR_INVALID_NAME;
        return {};
    }
    FileHandle handle(
        CreateFileW(extended.c_str(), kBesideFolderAccess, kBesideFolderShare, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                    nullptr));
    error = handle ? ERROR_SUCCESS : GetLastError();
    return handle;
}

}  // namespace

NewFile& NewFile::operator=(NewFile&& other) noexcept {
    if (this != &other) {
        discard();
        folder_ = std::move(other.folder_);
        file_ = std::move(other.file_);
        temporary_ = std::move(other.temporary_);
        final_ = std::move(other.final_);
    }
    return *this;
}

uint32_t NewFile::create(const std::filesystem::path& target) {
    discard();
    final_.clear();
    uint32_t error = ERROR_SUCCESS;
    folder_ = open_held_folder(target.parent_path(), error);
    if (!folder_)
        return error;
    for (int attempt = 0; attempt < kNewFileNameAttempts; ++attempt) {
        const std::wstring name =
            target.filename().native() + L"." + unforeseeable_name_part() + std::wstring(kNewFileExtension);
        BelowOpen made = open_below(folder_.get(), name, kNewFileAccess, kNewFileShare, BelowDisposition::Create,
                                    BelowKind::File, BelowMatch::AsSpelt);
        if (made.handle) {
            file_ = std::move(made.handle);
            temporary_ = target.parent_path() / name;
            return ERROR_SUCCESS;
        }
        error = made.error;
        if (!name_taken(error))
            break;
    }
    folder_.close();
    return error;
}

uint32_t NewFile::takeName(const std::wstring& name, NameClash clash) {
    if (!file_)
        return ERROR_INVALID_HANDLE;
    uint32_t error = ERROR_SUCCESS;
    std::filesystem::path taken;
    if (clash == NameClash::Replace) {
        error = replaceable(folder_.get(), name);
        if (error == ERROR_SUCCESS)
            error = rename_into(file_.get(), folder_.get(), name, true);
        taken = name;
    } else {
        taken = make_first_free(
            name, Numbering::Suffix,
            [this](const std::filesystem::path& candidate) {
                return rename_into(file_.get(), folder_.get(), candidate.native(), false);
            },
            error);
    }
    if (error != ERROR_SUCCESS)
        return error;
    file_.close();
    folder_.close();
    final_ = temporary_.parent_path() / taken;
    temporary_.clear();
    return ERROR_SUCCESS;
}

void NewFile::discard() noexcept {
    if (file_) {
        // Gone once closed; nothing else can have opened it for deletion.
        mark_for_deletion(file_.get());
        file_.close();
    }
    folder_.close();
    temporary_.clear();
}

void NewFile::keep() noexcept {
    file_.close();
    folder_.close();
}
