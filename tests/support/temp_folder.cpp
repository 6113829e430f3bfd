#include "support/temp_folder.h"

#include <windows.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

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
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace testing_support
