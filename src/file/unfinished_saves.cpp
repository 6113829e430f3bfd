#include "file/unfinished_saves.h"

#include <windows.h>

#include <atomic>
#include <charconv>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "file/long_path.h"
#include "file/real_file_system.h"
#include "util/logging.h"
#include "util/program_temp_folder.h"
#include "util/str.h"

namespace {

constexpr std::string_view kRecordHeader = "Corvanta unfinished save";
constexpr const wchar_t* kRecordExtension = L".save";
constexpr const wchar_t* kSharedFolderName = L"saves";
// Two paths of at most 32767 UTF-16 units as UTF-8, and the rest.
constexpr DWORD kMaxRecordBytes = 256 * 1024;
// Records pile up only from killed saves; one save looks at no more.
constexpr size_t kMaxRecordsScanned = 1000;
constexpr int kRecordNameAttempts = 100;
constexpr int kNumberedDigits = 3;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

struct Record {
    std::filesystem::path target;
    std::filesystem::path numbered;
    UnfinishedSaves::Identity identity;
    bool written = false;  // the write time and size count too
};

// The recorded file is the one found: the same volume, index and creation
// time, and once it was written, the same write time and size.
bool provesOwn(const Record& record, const UnfinishedSaves::Identity& found) {
    const UnfinishedSaves::Identity& known = record.identity;
    return known.volumeSerial == found.volumeSerial && known.fileIndex == found.fileIndex &&
           known.creationTime == found.creationTime &&
           (!record.written || (known.writeTime == found.writeTime && known.size == found.size));
}

std::optional<UnfinishedSaves::Identity> identityOfHandle(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return std::nullopt;
    const auto join = [](DWORD high, DWORD low) { return static_cast<uint64_t>(high) << 32 | low; };
    return UnfinishedSaves::Identity{info.dwVolumeSerialNumber, join(info.nFileIndexHigh, info.nFileIndexLow),
                                     join(info.ftCreationTime.dwHighDateTime, info.ftCreationTime.dwLowDateTime),
                                     join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime),
                                     join(info.nFileSizeHigh, info.nFileSizeLow)};
}

bool deleteByHandle(HANDLE file) {
    FILE_DISPOSITION_INFO disposition{TRUE};
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

bool writeAll(HANDLE file, std::string_view text) {
    DWORD written = 0;
    return WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
}

std::optional<std::string> readAll(HANDLE file) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size) || size.QuadPart < 0 || size.QuadPart > kMaxRecordBytes)
        return std::nullopt;
    std::string text(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    if (!text.empty() &&
        (!ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &read, nullptr) || read != text.size()))
        return std::nullopt;
    return text;
}

std::string recordText(const std::filesystem::path& target, const std::filesystem::path& numbered,
                       const UnfinishedSaves::Identity& identity, bool written) {
    std::string text =
        fmt::format("{}\n{}\n{}\n{:08x} {:016x} {:016x}", kRecordHeader, str::path_to_utf8(target),
                    str::path_to_utf8(numbered), identity.volumeSerial, identity.fileIndex, identity.creationTime);
    if (written)
        text += fmt::format(" {:016x} {:016x}", identity.writeTime, identity.size);
    return text + "\n";
}

// The whole record, on the disk.
bool writeRecord(HANDLE record, std::string_view text) {
    LARGE_INTEGER start{};
    return SetFilePointerEx(record, start, nullptr, FILE_BEGIN) && writeAll(record, text) && SetEndOfFile(record) &&
           FlushFileBuffers(record);
}

template <typename Number>
bool parseHex(std::string_view text, Number& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// Anything else than a whole record (one cut short by a kill) is none.
std::optional<Record> parseRecord(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        if (end == std::string_view::npos)
            return std::nullopt;
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    if (lines.size() != 4 || lines[0] != kRecordHeader || lines[1].empty() || lines[2].empty())
        return std::nullopt;
    std::vector<std::string_view> numbers;
    for (std::string_view rest = lines[3];;) {
        const size_t end = rest.find(' ');
        numbers.push_back(rest.substr(0, end));
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    Record record{std::filesystem::path(str::to_utf16(lines[1])),
                  std::filesystem::path(str::to_utf16(lines[2])),
                  {},
                  numbers.size() == 5};
    UnfinishedSaves::Identity& identity = record.identity;
    if ((numbers.size() != 3 && !record.written) || !parseHex(numbers[0], identity.volumeSerial) ||
        !parseHex(numbers[1], identity.fileIndex) || !parseHex(numbers[2], identity.creationTime) ||
        (record.written && (!parseHex(numbers[3], identity.writeTime) || !parseHex(numbers[4], identity.size))))
        return std::nullopt;
    return record;
}

// Only a name the save itself would have chosen beside the target counts.
bool isNumberedNameOf(const std::filesystem::path& numbered, const std::filesystem::path& target) {
    const std::wstring extension = numbered.extension().native();
    if (extension.size() != 1 + kNumberedDigits)
        return false;
    int number = 0;
    for (const wchar_t c : std::wstring_view(extension).substr(1)) {
        if (c < L'0' || c > L'9')
            return false;
        number = number * 10 + (c - L'0');
    }
    return numberedCandidate(target, number) == numbered;
}

bool samePath(const std::filesystem::path& a, const std::filesystem::path& b) {
    const std::wstring left = lexicallyNormalPath(a).native();
    const std::wstring right = lexicallyNormalPath(b).native();
    return CompareStringOrdinal(left.c_str(), static_cast<int>(left.size()), right.c_str(),
                                static_cast<int>(right.size()), TRUE) == CSTR_EQUAL;
}

bool meansGone(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Removes the record's numbered file when it is the target's and still the
// file the save made, and drops records that no longer name anything of
// ours. True when a file was removed.
bool settleRecord(HANDLE record, const std::filesystem::path& target) {
    const std::optional<std::string> text = readAll(record);
    const std::optional<Record> parsed = text ? parseRecord(*text) : std::nullopt;
    if (!parsed || !isNumberedNameOf(parsed->numbered, parsed->target)) {
        deleteByHandle(record);
        return false;
    }
    // The handle that checks the identity is the one that deletes: nothing
    // can slip in between.
    const FileHandle numbered(CreateFileW(parsed->numbered.c_str(), DELETE | FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!numbered) {
        if (meansGone(GetLastError()))
            deleteByHandle(record);
        return false;
    }
    const std::optional<UnfinishedSaves::Identity> identity = identityOfHandle(numbered.get());
    if (!identity)
        return false;
    if (!provesOwn(*parsed, *identity)) {
        deleteByHandle(record);
        return false;
    }
    if (!samePath(parsed->target, target))
        return false;
    if (!deleteByHandle(numbered.get())) {
        logging::warn("cannot remove '{}' left by an unfinished save: error {}", str::path_to_utf8(parsed->numbered),
                      GetLastError());
        return false;
    }
    logging::info("removed '{}' left by an unfinished save of '{}'", str::path_to_utf8(parsed->numbered),
                  str::path_to_utf8(parsed->target));
    deleteByHandle(record);
    return true;
}

}  // namespace

SaveClaim& SaveClaim::operator=(SaveClaim&& other) noexcept {
    if (this != &other) {
        release();
        record_ = std::move(other.record_);
        target_ = std::move(other.target_);
        numbered_ = std::move(other.numbered_);
    }
    return *this;
}

bool SaveClaim::markWritten() {
    if (!record_)
        return false;
    const std::optional<UnfinishedSaves::Identity> identity = UnfinishedSaves::identityOf(numbered_);
    if (!identity || !writeRecord(record_.get(), recordText(target_, numbered_, *identity, true))) {
        logging::warn("cannot record '{}' as written: error {}", str::path_to_utf8(numbered_), GetLastError());
        return false;
    }
    return true;
}

void SaveClaim::release() noexcept {
    if (!record_)
        return;
    if (!deleteByHandle(record_.get()))
        logging::warn("cannot delete a save's record: error {}", GetLastError());
    record_.close();
}

UnfinishedSaves::UnfinishedSaves(std::filesystem::path folder) : folder_(std::move(folder)) {}

UnfinishedSaves& UnfinishedSaves::shared() {
    static UnfinishedSaves book([] {
        const std::filesystem::path program = win::program_temp_folder();
        return program.empty() ? program : program / kSharedFolderName;
    }());
    return book;
}

std::optional<UnfinishedSaves::Identity> UnfinishedSaves::identityOf(const std::filesystem::path& path) {
    const FileHandle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file)
        return std::nullopt;
    return identityOfHandle(file.get());
}

SaveClaim UnfinishedSaves::claim(const std::filesystem::path& target, const std::filesystem::path& numbered) {
    if (folder_.empty())
        return {};
    const std::optional<Identity> identity = identityOf(numbered);
    if (!identity) {
        logging::warn("no record of the save of '{}': '{}' has no identity (error {})", str::path_to_utf8(target),
                      str::path_to_utf8(numbered), GetLastError());
        return {};
    }
    return claim(target, numbered, *identity);
}

SaveClaim UnfinishedSaves::claim(const std::filesystem::path& target, const std::filesystem::path& numbered,
                                 const Identity& identity) {
    if (folder_.empty())
        return {};
    std::error_code error;
    std::filesystem::create_directories(folder_, error);
    static std::atomic<uint32_t> counter{0};
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const uint64_t time = static_cast<uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime;
    for (int attempt = 0; attempt < kRecordNameAttempts; ++attempt) {
        const std::filesystem::path name =
            folder_ / fmt::format(L"{:08x}-{:016x}-{:x}{}", GetCurrentProcessId(), time, counter++, kRecordExtension);
        // Shared for reading only: while this save runs, nobody may delete it.
        FileHandle record(CreateFileW(name.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!record) {
            const DWORD failure = GetLastError();
            if (failure == ERROR_FILE_EXISTS)
                continue;
            logging::warn("no record of the save of '{}': cannot create '{}' (error {})", str::path_to_utf8(target),
                          str::path_to_utf8(name), failure);
            return {};
        }
        if (!writeRecord(record.get(), recordText(target, numbered, identity, false))) {
            logging::warn("no record of the save of '{}': cannot write '{}' (error {})", str::path_to_utf8(target),
                          str::path_to_utf8(name), GetLastError());
            deleteByHandle(record.get());
            return {};
        }
        return SaveClaim(std::move(record), target, numbered);
    }
    logging::warn("no record of the save of '{}': no free name in '{}'", str::path_to_utf8(target),
                  str::path_to_utf8(folder_));
    return {};
}

size_t UnfinishedSaves::removeLeftovers(const std::filesystem::path& target) {
    if (folder_.empty())
        return 0;
    size_t removed = 0;
    size_t scanned = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder_, error), end; !error && entry != end;
         entry.increment(error)) {
        if (++scanned > kMaxRecordsScanned)
            break;
        const std::filesystem::path& path = entry->path();
        if (path.extension() != kRecordExtension)
            continue;
        // Shared with nobody: a running save's record cannot be opened so.
        const FileHandle record(CreateFileW(path.c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING,
                                            FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (record && settleRecord(record.get(), target))
            ++removed;
    }
    return removed;
}
