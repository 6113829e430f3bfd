#include "bgd/hash_cache_journal.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "file/handle_changes.h"
#include "util/kernel_handle.h"
#include "util/logging.h"
#include "util/str.h"
#include "util/win_error.h"

namespace {

constexpr wchar_t kJournalInfix[] = L"-unsettled-";
constexpr wchar_t kTempInfix[] = L"-unsettling-";
constexpr std::string_view kHeaderLine = "Corvanta hash cache: rows to forget\n";
// The last line: a journal cut short (a write the system lost) lacks it.
constexpr std::string_view kEndLine = "end\n";
constexpr DWORD kJournalSharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The journals' folder, held only as the place a journal is renamed in.
constexpr DWORD kFolderAccess = FILE_TRAVERSE | FILE_READ_ATTRIBUTES;
// Appended to the folder (with its separator, or empty for the current
// folder) to name the folder itself, a volume's root too.
constexpr wchar_t kThisFolder[] = L".";
// One read or write at most this large, so that its count fits a DWORD.
constexpr size_t kJournalPieceBytes = size_t{1} << 24;

bool journal_gone(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool begins_with_ignoring_case(std::wstring_view text, std::wstring_view start) {
    return text.size() >= start.size() && str::equals_as_file_names(text.substr(0, start.size()), start);
}

// The files in `folder` (empty, or with its trailing separator) whose names
// begin with `prefix`, as full paths; none when the folder cannot be listed.
std::vector<std::wstring> files_beginning_with(const std::wstring& folder, std::wstring_view prefix) {
    std::vector<std::wstring> files;
    WIN32_FIND_DATAW entry{};
    const FindHandle search(FindFirstFileExW((folder + std::wstring(prefix) + L"*").c_str(), FindExInfoBasic, &entry,
                                             FindExSearchNameMatch, nullptr, 0));
    if (!search)
        return files;
    do {
        const std::wstring_view name(entry.cFileName);
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && begins_with_ignoring_case(name, prefix))
            files.push_back(folder + std::wstring(name));
    } while (FindNextFileW(search.get(), &entry));
    return files;
}

// A path that a line cannot hold (no Windows name has a line break) is kept
// as the folder above the break, which forgets it too.
std::string line_of(const std::string& path) {
    const size_t lineBreak = path.find('\n');
    if (lineBreak == std::string::npos)
        return path;
    const size_t separator = path.rfind('\\', lineBreak);
    return separator == std::string::npos || separator == 0 ? std::string(kEveryRowPath) : path.substr(0, separator);
}

bool write_journal_text(HANDLE file, std::string_view text) {
    while (!text.empty()) {
        const auto piece = static_cast<DWORD>(std::min(text.size(), kJournalPieceBytes));
        DWORD written = 0;
        if (!WriteFile(file, text.data(), piece, &written, nullptr) || written == 0)
            return false;
        text.remove_prefix(written);
    }
    return true;
}

// The whole file, or nothing when a read fails.
std::optional<std::string> read_journal_text(HANDLE file, size_t size) {
    std::string text(size, '\0');
    size_t done = 0;
    while (done < size) {
        const auto piece = static_cast<DWORD>(std::min(size - done, kJournalPieceBytes));
        DWORD read = 0;
        if (!ReadFile(file, text.data() + done, piece, &read, nullptr))
            return std::nullopt;
        if (read == 0)
            break;
        done += read;
    }
    text.resize(done);
    return text;
}

}  // namespace

HashCacheJournals::HashCacheJournals(const std::wstring& cachePath, WrittenHook written)
    : written_(std::move(written)) {
    const size_t separator = cachePath.find_last_of(L"\\/");
    const size_t nameStart = separator == std::wstring::npos ? 0 : separator + 1;
    folder_ = cachePath.substr(0, nameStart);
    const std::wstring name = cachePath.substr(nameStart);
    namePrefix_ = name + kJournalInfix;
    tempPrefix_ = name + kTempInfix;
}

std::string HashCacheJournals::journalText(const std::vector<std::string>& paths) {
    std::string text(kHeaderLine);
    for (const std::string& path : paths) {
        if (path.empty())
            continue;
        text += line_of(path);
        text += '\n';
        if (text.size() > kMostJournalBytes)
            return journalText({kEveryRowPath});
    }
    text += kEndLine;
    return text;
}

std::vector<std::string> HashCacheJournals::journalPaths(const std::string& text) {
    const std::string_view whole(text);
    if (whole.size() < kHeaderLine.size() + kEndLine.size() || !whole.starts_with(kHeaderLine) ||
        !whole.ends_with(kEndLine))
        return {kEveryRowPath};
    std::string_view body = whole.substr(kHeaderLine.size(), whole.size() - kHeaderLine.size() - kEndLine.size());
    std::vector<std::string> paths;
    while (!body.empty()) {
        const size_t lineEnd = body.find('\n');
        // Every path line ends in a line break; the end line follows the last.
        if (lineEnd == std::string_view::npos)
            return {kEveryRowPath};
        if (lineEnd > 0)
            paths.emplace_back(body.substr(0, lineEnd));
        body.remove_prefix(lineEnd + 1);
    }
    return paths;
}

std::wstring HashCacheJournals::keep(const std::vector<std::string>& paths) {
    static std::atomic<uint32_t> counter{0};
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const uint64_t time = static_cast<uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime;
    const std::wstring id = fmt::format(L"{:08x}-{:016x}-{:x}", GetCurrentProcessId(), time, counter++);
    const std::wstring temp = folder_ + tempPrefix_ + id;
    std::wstring file = folder_ + namePrefix_ + id;

    // Written whole under a name nobody reads, then renamed: a reader finds
    // no journal or all of it. The file is held without sharing from its
    // making until it is in place, and renamed through its handle: while it
    // lies under the other name, nobody else can open (or remove) it.
    FileHandle written(
        CreateFileW(temp.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!written) {
        logging::warn("hash cache: cannot create '{}': {}", str::to_utf8(temp), WinError::fromLastError().text);
        return {};
    }
    if (!write_journal_text(written.get(), journalText(paths)) || !FlushFileBuffers(written.get())) {
        const WinError failure = WinError::fromLastError();
        mark_for_deletion(written.get());
        logging::warn("hash cache: cannot write '{}': {}", str::to_utf8(temp), failure.text);
        return {};
    }
    if (written_)
        written_(temp);
    known_.insert(file);
    const FileHandle folder(CreateFileW((folder_ + kThisFolder).c_str(), kFolderAccess, kJournalSharing, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    const uint32_t renamed =
        folder ? rename_into(written.get(), folder.get(), namePrefix_ + id, false) : GetLastError();
    if (renamed != ERROR_SUCCESS) {
        mark_for_deletion(written.get());
        logging::warn("hash cache: cannot rename '{}' to '{}': {}", str::to_utf8(temp), str::to_utf8(file),
                      WinError::fromCode(renamed).text);
        return {};
    }
    return file;
}

void HashCacheJournals::removeAbandoned() const {
    for (const std::wstring& file : files_beginning_with(folder_, tempPrefix_)) {
        if (DeleteFileW(file.c_str())) {
            logging::info("hash cache: removed '{}', left half-written by a copy that ended", str::to_utf8(file));
            continue;
        }
        // Held without sharing: its writer still runs and renames it soon.
        const DWORD failure = GetLastError();
        if (failure != ERROR_SHARING_VIOLATION && !journal_gone(failure))
            logging::warn("hash cache: cannot delete '{}': {}", str::to_utf8(file), WinError::fromCode(failure).text);
    }
}

JournalLook HashCacheJournals::lookForNew() {
    JournalLook look;
    for (std::wstring& file : files_beginning_with(folder_, namePrefix_)) {
        if (known_.contains(file))
            continue;
        const FileHandle opened(CreateFileW(file.c_str(), GENERIC_READ, kJournalSharing, nullptr, OPEN_EXISTING,
                                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        if (!opened) {
            const DWORD failure = GetLastError();
            // Gone: its paths are written, and whoever wrote them deleted it.
            if (!journal_gone(failure))
                noteUnreadable(look, file, failure);
            continue;
        }
        LARGE_INTEGER size{};
        std::optional<std::string> text;
        if (GetFileSizeEx(opened.get(), &size) && size.QuadPart >= 0) {
            text = static_cast<uint64_t>(size.QuadPart) <= kMostJournalBytes
                       ? read_journal_text(opened.get(), static_cast<size_t>(size.QuadPart))
                       : std::optional<std::string>(std::string());
        }
        if (!text) {
            noteUnreadable(look, file, GetLastError());
            continue;
        }
        known_.insert(file);
        look.found.push_back({std::move(file), journalPaths(*text)});
    }
    return look;
}

void HashCacheJournals::noteUnreadable(JournalLook& look, const std::wstring& file, uint32_t error) {
    look.unreadable = true;
    // Said once: it is tried again at every look.
    if (unreadable_.insert(file).second)
        logging::warn("hash cache: cannot read '{}': {}", str::to_utf8(file), WinError::fromCode(error).text);
}

void HashCacheJournals::discard(const std::wstring& file) const {
    if (DeleteFileW(file.c_str()))
        return;
    const DWORD failure = GetLastError();
    if (!journal_gone(failure))
        logging::warn("hash cache: cannot delete '{}': {}", str::to_utf8(file), WinError::fromCode(failure).text);
}
