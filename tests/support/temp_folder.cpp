#include "support/temp_folder.h"

#include <windows.h>

#include <atomic>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "util/kernel_handle.h"
#include "util/str.h"

namespace testing_support {

TempFolder::TempFolder() {
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    path_ = base / (L"corvanta-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

namespace {

// What one read of read_file takes.
constexpr size_t kReadBlockBytes = 64 * 1024;

// A loop of links that shows as plain folders ends the removal here.
constexpr int kDeepestTree = 128;

// Removes a tree through the "\\?\" form, which no path length stops.
// Read-only files would keep their folder alive, so attributes go first;
// links to folders are removed, never entered.
void removeTree(const std::wstring& extended, int depth) {
    if (depth > kDeepestTree)
        return;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((extended + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring child = extended + L"\\" + name;
            SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
            const bool folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            const bool link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
            if (folder && !link)
                removeTree(child, depth + 1);
            else if (folder)
                RemoveDirectoryW(child.c_str());
            else
                DeleteFileW(child.c_str());
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    SetFileAttributesW(extended.c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryW(extended.c_str());
}

}  // namespace

TempFolder::~TempFolder() {
    removeTree(L"\\\\?\\" + path_.wstring(), 0);
}

std::string TempFolder::file(const std::string& utf8Name) const {
    return str::path_to_utf8(path_ / str::to_utf16(utf8Name));
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out)
        throw std::runtime_error("cannot write " + str::path_to_utf8(path));
}

std::string read_file(const std::filesystem::path& path) {
    // Shared with every other handle, one with delete access too: a stream
    // of the C library shares no deletion, and its open fails while any
    // process holds the file (or another name of it) so.
    const FileHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    const auto failed = [&path](DWORD error) {
        return std::system_error(static_cast<int>(error), std::system_category(),
                                 "cannot read " + str::path_to_utf8(path));
    };
    if (!file) {
        const DWORD error = GetLastError();
        // A file that is not there reads as nothing; any other failure is
        // no content, and says so.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return {};
        throw failed(error);
    }
    std::string bytes;
    std::vector<char> block(kReadBlockBytes);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), block.data(), static_cast<DWORD>(block.size()), &got, nullptr))
            throw failed(GetLastError());
        if (got == 0)
            break;
        bytes.append(block.data(), got);
    }
    return bytes;
}

}  // namespace testing_support
