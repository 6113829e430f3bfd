// Times the parallel folder scan of one tree with each way of enumerating a
// folder that Windows offers, at 1, 2, 4 and 8 threads.
//   scan_bench ROOT [RUNS]
// prints per enumeration and thread count
//   scan <enumeration> threads <n> entries <n> seconds <best of RUNS>
#include <windows.h>
#include <winternl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "file/find_file.h"
#include "file/folder_find.h"
#include "file/long_path.h"
#include "file/parallel_scan.h"
#include "util/str.h"
#include "util/windows_error.h"

namespace {

// zone null: Windows looks the current zone up for every entry.
FFPtr makeEntry(uint32_t attributes, FILETIME written, FILETIME created, uint64_t size, const wchar_t* name,
                const TIME_ZONE_INFORMATION* zone) {
    // A write time with both halves zero counts as missing, so the creation time stands in for it,
    // both in the packed local date and in the raw 64-bit time.
    if (written.dwLowDateTime == 0 && written.dwHighDateTime == 0)
        written = created;
    SYSTEMTIME utc;
    SYSTEMTIME local;
    // The zone rules are applied for the entry's own date, so a summer file gets summer time even
    // when listed in winter. A time that cannot be converted throws instead of yielding an entry.
    if (!FileTimeToSystemTime(&written, &utc) || !SystemTimeToTzSpecificLocalTime(zone, &utc, &local))
        throw WindowsError::fromLastError();
    // The packed words hold local time, while the last argument keeps the file time in UTC. The
    // size goes in twice, cut to 32 bits and whole: 5 GiB (5368709120) becomes 1073741824 in the
    // first and stays intact in the second.
    return std::make_shared<FF>(attributes, packTimeWord(local.wHour, local.wMinute, local.wSecond),
                                packDateWord(local.wYear, local.wMonth, local.wDay), static_cast<int32_t>(size), name,
                                size, static_cast<uint64_t>(written.dwHighDateTime) << 32 | written.dwLowDateTime);
}

// FindFirstFileExW without short names, fetching many entries per call.
class FindExBasicLarge final : public IFindFile {
public:
    // The search call already delivers the first entry, so a caller reads entry() before its first
    // next().
    FindExBasicLarge(const std::wstring& searchPath, std::optional<TIME_ZONE_INFORMATION> zone) : zone_(zone) {
        handle_.reset(FindFirstFileExW(searchPath.c_str(), FindExInfoBasic, &data_, FindExSearchNameMatch, nullptr,
                                       FIND_FIRST_EX_LARGE_FETCH));
        valid_ = static_cast<bool>(handle_);
        // A search that matches nothing is an empty listing, not an error. The error code is read
        // right after the failed call, before another call can replace it.
        if (!valid_ && GetLastError() != ERROR_FILE_NOT_FOUND)
            throw WindowsError::fromLastError();
    }
    bool isValid() const override { return valid_; }
    bool next() override {
        // Once the listing has ended, the short circuit keeps FindNextFileW from being called
        // again.
        valid_ = valid_ && FindNextFileW(handle_.get(), &data_);
        return valid_;
    }
    FFPtr entry() const override {
        if (!valid_)
            return nullptr;
        return makeEntry(data_.dwFileAttributes, data_.ftLastWriteTime, data_.ftCreationTime,
                         static_cast<uint64_t>(data_.nFileSizeHigh) << 32 | data_.nFileSizeLow, data_.cFileName,
                         zone_ ? &*zone_ : nullptr);
    }

private:
    FindHandle handle_;
    WIN32_FIND_DATAW data_{};
    bool valid_ = false;
    std::optional<TIME_ZONE_INFORMATION> zone_;
};

// ntdll's folder listing into one large buffer per call.
struct FullDirectoryInformation {
    // Bytes from the start of this record to the start of the next, 0 in the last record of a
    // buffer.
    ULONG nextEntryOffset;
    ULONG fileIndex;
    LARGE_INTEGER creationTime;
    LARGE_INTEGER lastAccessTime;
    LARGE_INTEGER lastWriteTime;
    LARGE_INTEGER changeTime;
    LARGE_INTEGER endOfFile;
    LARGE_INTEGER allocationSize;
    ULONG fileAttributes;
    // Counted in bytes, not characters, and the name has no terminating null.
    ULONG fileNameLength;
    ULONG eaSize;
    // First character of a name that runs on past the end of the struct.
    WCHAR fileName[1];
};
// Selects the record layout that FullDirectoryInformation mirrors, so the two must change
// together.
constexpr int kFileFullDirectoryInformation = 2;
constexpr NTSTATUS kStatusNoMoreFiles = static_cast<NTSTATUS>(0x80000006);
constexpr NTSTATUS kStatusNoSuchFile = static_cast<NTSTATUS>(0xC000000F);
using QueryDirectory = NTSTATUS(NTAPI*)(HANDLE, HANDLE, PVOID, PVOID, PIO_STATUS_BLOCK, PVOID, ULONG, int, BOOLEAN,
                                        PUNICODE_STRING, BOOLEAN);

QueryDirectory queryDirectory() {
    // Looked up once. The initialisation of a local static is thread-safe, which matters because
    // several scan threads may arrive here together.
    static const auto function =
        reinterpret_cast<QueryDirectory>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryDirectoryFile"));
    return function;
}

// Walks a folder in batches: fill() loads as many records as fit into buffer_, and next() steps
// through them and calls fill() again after the last. current_ points into buffer_ and is null
// once the folder is exhausted, so the buffer must not be resized while listing.
class NtDirectoryList final : public IFindFile {
public:
    // Elements of eight bytes keep the records aligned for their 64-bit fields; 64 KiB gives 8192
    // of them.
    NtDirectoryList(const std::wstring& searchPath, const TIME_ZONE_INFORMATION& zone, size_t bufferBytes)
        : zone_(zone), buffer_(bufferBytes / sizeof(ULONGLONG)) {
        const std::wstring folder = searchPath.substr(0, searchPath.size() - 2);  // drops "\*"
        // FILE_FLAG_BACKUP_SEMANTICS is required to open a folder at all. Without the overlapped
        // flag the handle is synchronous, so each query is complete when it returns.
        folder_.reset(CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY | SYNCHRONIZE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!folder_)
            throw WindowsError::fromLastError();
        fill();
    }
    bool isValid() const override { return current_ != nullptr; }
    bool next() override {
        if (!current_)
            return false;
        if (current_->nextEntryOffset != 0) {
            current_ = reinterpret_cast<const FullDirectoryInformation*>(reinterpret_cast<const char*>(current_) +
                                                                         current_->nextEntryOffset);
            return true;
        }
        fill();
        return current_ != nullptr;
    }
    FFPtr entry() const override {
        if (!current_)
            return nullptr;
        // The length must be given explicitly: 16 bytes make 8 characters. The copy also adds the
        // terminator that makeEntry's plain pointer needs.
        const std::wstring name(current_->fileName, current_->fileNameLength / sizeof(WCHAR));
        const auto fileTime = [](LARGE_INTEGER value) {
            return FILETIME{value.LowPart, static_cast<DWORD>(value.HighPart)};
        };
        return makeEntry(current_->fileAttributes, fileTime(current_->lastWriteTime), fileTime(current_->creationTime),
                         static_cast<uint64_t>(current_->endOfFile.QuadPart), name.c_str(), &zone_);
    }

private:
    void fill() {
        IO_STATUS_BLOCK io{};
        // The first FALSE asks for many records per call, the last one for continuing where the
        // previous call stopped instead of restarting the folder.
        const NTSTATUS status = queryDirectory()(folder_.get(), nullptr, nullptr, nullptr, &io, buffer_.data(),
                                                 static_cast<ULONG>(buffer_.size() * sizeof(ULONGLONG)),
                                                 kFileFullDirectoryInformation, FALSE, nullptr, FALSE);
        // Both codes are negative as NTSTATUS, so they have to be handled before the general
        // failure test below, which would throw on them.
        if (status == kStatusNoMoreFiles || status == kStatusNoSuchFile) {
            current_ = nullptr;
            return;
        }
        if (status < 0)
            throw WindowsError::fromWin32(RtlNtStatusToDosError(status));
        current_ = reinterpret_cast<const FullDirectoryInformation*>(buffer_.data());
    }

    FileHandle folder_;
    TIME_ZONE_INFORMATION zone_;
    std::vector<ULONGLONG> buffer_;
    const FullDirectoryInformation* current_ = nullptr;
};

struct Enumeration {
    const char* name;
    // Called for each run, so every run starts with a fresh opener.
    FindFileOpener (*opener)();
};

constexpr size_t kSmallBuffer = 64 * 1024;
constexpr size_t kLargeBuffer = 256 * 1024;

const Enumeration kEnumerations[] = {
    {"FindFirstFileExW-basic-large",
     [] {
         // The zone is looked up once per opener and copied into each listing, sparing the lookup
         // per entry.
         return FindFileOpener([zone = currentTimeZone()](const std::wstring& path) -> std::unique_ptr<IFindFile> {
             return std::make_unique<FindExBasicLarge>(path, zone);
         });
     }},
    {"NtQueryDirectoryFile-64k",
     [] {
         return FindFileOpener([zone = currentTimeZone()](const std::wstring& path) -> std::unique_ptr<IFindFile> {
             return std::make_unique<NtDirectoryList>(path, zone, kSmallBuffer);
         });
     }},
    {"FindFirstFileExW-basic-large-zone-per-entry",
     [] {
         return FindFileOpener([](const std::wstring& path) -> std::unique_ptr<IFindFile> {
             return std::make_unique<FindExBasicLarge>(path, std::nullopt);
         });
     }},
    {"scan-opener", [] { return makeScanFindFileOpener(); }},
    {"NtQueryDirectoryFile-256k",
     [] {
         return FindFileOpener([zone = currentTimeZone()](const std::wstring& path) -> std::unique_ptr<IFindFile> {
             return std::make_unique<NtDirectoryList>(path, zone, kLargeBuffer);
         });
     }},
};

constexpr int kThreadCounts[] = {1, 2, 4, 8};
constexpr int32_t kAllLevels = 99;

}  // namespace

int main() {
    int argc = 0;
    // The wide command line keeps folder names that the narrow argv could not represent.
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc < 2) {
        std::fputs("usage: scan_bench ROOT [RUNS]\n", stderr);
        return 2;
    }
    // Both arguments are taken out before LocalFree releases the array they point into.
    const std::wstring root = argv[1];
    const int runs = argc > 2 ? _wtoi(argv[2]) : 3;
    LocalFree(argv);
    try {
        for (const Enumeration& enumeration : kEnumerations) {
            for (const int threads : kThreadCounts) {
                double best = 0;
                size_t entries = 0;
                for (int run = 0; run < runs; ++run) {
                    // Built before the clock starts, so creating the opener is not part of the
                    // measured time.
                    ScanContext context{"", "", enumeration.opener(), nullptr};
                    std::vector<FFPtr> output;
                    const auto start = std::chrono::steady_clock::now();
                    ParallelScan(output, root, kAllLevels, &context, threads).run();
                    const double seconds =
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                    // The first run always sets the best time, since nothing could beat the
                    // initial 0. Runs of 1.20, 0.95 and 1.01 seconds report 0.95.
                    if (run == 0 || seconds < best)
                        best = seconds;
                    entries = output.size();
                }
                std::printf("scan %s threads %d entries %zu seconds %.3f\n", enumeration.name, threads, entries, best);
                // Shows each result as soon as it is measured, even when the output goes to a pipe
                // or file.
                std::fflush(stdout);
            }
        }
    } catch (const std::exception& error) {
        // An exception caught here ends the remaining combinations too; lines already printed stay
        // valid.
        std::fprintf(stderr, "scan_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
