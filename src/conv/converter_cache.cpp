/*
 * Names the files of the converter cache, creates the files that conversions write into, and
 * brings the folder back under its size cap. Output being written carries a marker in its name, by
 * which pruning tells it from stored output. No state is held here: each pruning lists the folder
 * anew and goes by the last-write times it finds.
 */
#include "conv/converter_cache.h"

#include <windows.h>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <algorithm>
#include <vector>

#include "util/logging.h"
#include "util/str.h"
#include "util/unforeseeable_name.h"
#include "util/win_error.h"

namespace conv {
namespace {

// 100 ns ticks of a FILETIME.
constexpr uint64_t kTicksPerSecond = 10'000'000;

// The high half is widened before the shift, as shifting a 32-bit value by 32 bits is undefined.
uint64_t ticks_of(const FILETIME& time) {
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

uint64_t now_ticks() {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return ticks_of(now);
}

struct CacheEntry {
    uint64_t written;
    uint64_t size;
    std::wstring name;
};

bool is_part_file(std::wstring_view name) {
    return name.find(kPartMarker) != std::wstring_view::npos;
}

}  // namespace

// Both hashes are padded to 16 digits, so 1 and 2 give 0000000000000001_0000000000000002.txt.
std::wstring cache_file_name(uint64_t contentHash, uint64_t commandHash) {
    return fmt::format(L"{:016X}_{:016X}.txt", contentHash, commandHash);
}

// CREATE_NEW tests for the name and takes it in one step, so of two callers with the same
// candidate just one gets the file. `created` is left alone on failure.
FileHandle create_output_file(const std::filesystem::path& stem, std::filesystem::path& created) {
    const DWORD processId = GetCurrentProcessId();
    for (int attempt = 0; attempt < kOutputNameAttempts; ++attempt) {
        std::filesystem::path candidate = stem;
        // Random digits: no one can plant a file or link at the name in
        // advance, where the converter may write it itself.
        candidate += fmt::format(L"{}_{}", processId, unforeseeable_name_part());
        // Delete sharing lets a converter that writes the file itself replace it.
        FileHandle file(CreateFileW(candidate.c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file) {
            created = std::move(candidate);
            return file;
        }
        const DWORD error = GetLastError();
        // A name left behind by an earlier process with the same id: try the next.
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            return {};
    }
    return {};
}

void prune_converter_cache(const std::filesystem::path& folder, uint64_t capBytes,
                           const std::vector<std::wstring>& kept) {
    if (capBytes == 0)
        return;
    WIN32_FIND_DATAW found{};
    FindHandle search(FindFirstFileExW((folder / L"*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                       FIND_FIRST_EX_LARGE_FETCH));
    if (!search) {
        logging::warn("converter cache '{}' cannot be listed: {}", str::path_to_utf8(folder),
                      WinError::fromLastError().text);
        return;
    }
    // The grace is 3600 + 600 = 4200 s, or 42,000,000,000 ticks before now.
    const uint64_t youngPartSince = now_ticks() - static_cast<uint64_t>(kPartFileGrace.count()) * kTicksPerSecond;
    std::vector<CacheEntry> deletable;
    uint64_t total = 0;
    // A `continue` in this loop still evaluates the condition, so a skipped entry moves the search
    // on.
    do {
        // Folders and links are neither counted nor deleted.
        if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
            continue;
        const uint64_t size = (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
        const uint64_t written = ticks_of(found.ftLastWriteTime);
        total += size;
        const std::wstring_view name = found.cFileName;
        // Counted, but never deleted: files sides still use, and output
        // that a running conversion is still writing.
        if (std::any_of(kept.begin(), kept.end(),
                        [&](const std::wstring& keptName) { return _wcsicmp(found.cFileName, keptName.c_str()) == 0; }))
            continue;
        if (is_part_file(name) && written >= youngPartSince)
            continue;
        deletable.push_back(CacheEntry{written, size, std::wstring(name)});
    } while (FindNextFileW(search.get(), &found));
    // A listing that broke off gives too small a total and an incomplete list, so nothing is
    // deleted after one.
    const DWORD endError = GetLastError();
    if (endError != ERROR_NO_MORE_FILES) {
        logging::warn("converter cache '{}' listing failed: {}", str::path_to_utf8(folder),
                      WinError::fromCode(endError).text);
        return;
    }
    if (total <= capBytes)
        return;

    std::sort(deletable.begin(), deletable.end(),
              [](const CacheEntry& a, const CacheEntry& b) { return a.written < b.written; });
    // Oldest first, until the rest fits: with a cap of 100 and sizes 60, 50 and 30 from the
    // oldest, the total of 140 falls to 80 and the other two stay.
    for (const CacheEntry& entry : deletable) {
        if (total <= capBytes)
            break;
        // Only a real deletion lowers the total, so a file that cannot be deleted makes the next
        // one go in its place.
        if (DeleteFileW((folder / entry.name).c_str()))
            total -= entry.size;
        else
            logging::warn("converter cache file '{}' cannot be deleted: {}", str::path_to_utf8(folder / entry.name),
                          WinError::fromLastError().text);
    }
}

}  // namespace conv
