#include "sync/roots_overlap.h"

#include <windows.h>

#include <fmt/format.h>

#include "file/long_path.h"
#include "sync/path_case.h"
#include "util/kernel_handle.h"

namespace sync {

namespace {

constexpr DWORD kFinalPathCapacity = 32768;

std::wstring final_path_of(const std::wstring& root) {
    std::wstring extended;
    try {
        extended = toExtendedLengthPath(root);
    } catch (const std::exception&) {
        return root;
    }
    FileHandle folder(CreateFileW(extended.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (folder) {
        std::wstring final(kFinalPathCapacity, L'\0');
        const DWORD length = GetFinalPathNameByHandleW(folder.get(), final.data(), kFinalPathCapacity,
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length > 0 && length < kFinalPathCapacity) {
            final.resize(length);
            return toPlainPath(final);
        }
    }
    return toPlainPath(extended);
}

std::wstring without_trailing_separator(std::wstring path) {
    while (path.size() > 1 && (path.back() == L'\\' || path.back() == L'/'))
        path.pop_back();
    return path;
}

// True when `outer` is `inner` or one of its ancestors.
bool contains(const std::wstring& outer, const std::wstring& inner) {
    if (inner.size() < outer.size() || inner.compare(0, outer.size(), outer) != 0)
        return false;
    return inner.size() == outer.size() || outer.back() == L'\\' || inner[outer.size()] == L'\\';
}

}  // namespace

bool roots_overlap(const std::wstring& left, const std::wstring& right) {
    const std::wstring a = fold_case(without_trailing_separator(final_path_of(left)));
    const std::wstring b = fold_case(without_trailing_separator(final_path_of(right)));
    return contains(a, b) || contains(b, a);
}

std::string roots_overlap_message(const std::string& left, const std::string& right) {
    return fmt::format("roots overlap: \"{}\" and \"{}\" (the same folder, or one inside the other)", left, right);
}

}  // namespace sync
