#include "sync/roots_overlap.h"

#include <windows.h>

#include <fmt/format.h>

#include <string_view>

#include "file/long_path.h"
#include "sync/path_case.h"
#include "util/kernel_handle.h"

namespace sync {

namespace {

constexpr DWORD kFinalPathCapacity = 32768;
constexpr std::wstring_view kExtendedPrefix = L"\\\\?\\";
constexpr std::wstring_view kExtendedUncPrefix = L"\\\\?\\UNC\\";

std::wstring without_trailing_separator(std::wstring path) {
    while (path.size() > 1 && (path.back() == L'\\' || path.back() == L'/'))
        path.pop_back();
    return path;
}

// Where the volume ends in an extended path: the separator after "\\?\C:" or
// after "\\?\UNC\server\share" (npos when the path is only a volume).
size_t volume_end(const std::wstring& extended) {
    if (extended.starts_with(kExtendedUncPrefix)) {
        const size_t share = extended.find(L'\\', kExtendedUncPrefix.size());
        return share == std::wstring::npos ? share : extended.find(L'\\', share + 1);
    }
    return extended.find(L'\\', kExtendedPrefix.size());
}

// The final path of an existing file or folder, in extended form; empty when it cannot be opened.
std::wstring opened_final_path(const std::wstring& extended) {
    FileHandle file(CreateFileW(extended.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file)
        return {};
    std::wstring final(kFinalPathCapacity, L'\0');
    const DWORD length =
        GetFinalPathNameByHandleW(file.get(), final.data(), kFinalPathCapacity, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= kFinalPathCapacity)
        return {};
    final.resize(length);
    return final;
}

std::wstring final_path_of(const std::wstring& root) {
    std::wstring extended;
    try {
        extended = toExtendedLengthPath(root);
    } catch (const std::exception&) {
        return root;
    }
    // A root not made yet goes through its nearest existing ancestor, so that it
    // is spelled as the other root's final path is (drive aliases, short names).
    std::wstring existing = without_trailing_separator(extended);
    std::wstring tail;
    while (true) {
        const std::wstring resolved = opened_final_path(existing);
        if (!resolved.empty())
            return toPlainPath(without_trailing_separator(resolved) + tail);
        const size_t separator = existing.find_last_of(L'\\');
        if (separator == std::wstring::npos || separator <= volume_end(existing))
            break;
        tail = existing.substr(separator) + tail;
        existing.resize(separator);
    }
    return toPlainPath(extended);
}

// The root as given, made absolute without asking the file system.
std::wstring full_path_of(const std::wstring& root) {
    try {
        return toPlainPath(toExtendedLengthPath(root));
    } catch (const std::exception&) {
        return root;
    }
}

// True when `outer` is `inner` or one of its ancestors.
bool contains(const std::wstring& outer, const std::wstring& inner) {
    if (inner.size() < outer.size() || inner.compare(0, outer.size(), outer) != 0)
        return false;
    return inner.size() == outer.size() || outer.back() == L'\\' || inner[outer.size()] == L'\\';
}

}  // namespace

bool roots_overlap(const std::wstring& left, const std::wstring& right) {
    return roots_overlap(left, right, &final_path_of);
}

bool roots_overlap(const std::wstring& left, const std::wstring& right, const RootResolver& resolve) {
    const auto overlap = [](const std::wstring& one, const std::wstring& other) {
        const std::wstring a = fold_case(without_trailing_separator(one));
        const std::wstring b = fold_case(without_trailing_separator(other));
        return contains(a, b) || contains(b, a);
    };
    // Resolved, the roots show drive aliases and short names of one folder;
    // as given, they show nesting even when resolving one of them failed or
    // saw another drive layout (Wine answers with whichever drive maps the
    // folder at that moment). Either is reason enough to refuse: a sync into
    // its own source would delete what it copies.
    return overlap(resolve(left), resolve(right)) || overlap(full_path_of(left), full_path_of(right));
}

std::string roots_overlap_message(const std::string& left, const std::string& right) {
    return fmt::format("roots overlap: \"{}\" and \"{}\" (the same folder, or one inside the other)", left, right);
}

}  // namespace sync
