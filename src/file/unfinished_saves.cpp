#include "file/unfinished_saves.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <exception>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "file/handle_changes.h"
#include "file/long_path.h"
#include "file/open_below.h"
#include "file/real_file_system.h"
#include "util/logging.h"
#include "util/numbered_file.h"
#include "util/program_temp_folder.h"
#include "util/str.h"
#include "util/win_error.h"

namespace {

// A record of another form (an older program's, or one cut short by a kill)
// is none: its file is left alone.
constexpr std::string_view kRecordHeader = "Corvanta unfinished save 2";
constexpr std::string_view kTextKind = "text";
constexpr std::string_view kBackupKind = "backup";
constexpr std::string_view kFileKey = "file";
constexpr std::string_view kWrittenKey = "written";
constexpr std::string_view kOriginalKey = "of";
constexpr const wchar_t* kRecordExtension = L".save";
constexpr const wchar_t* kSharedFolderName = L"saves";
constexpr const wchar_t* kBackupSuffix = L".BAK";
// Two paths of at most 32767 UTF-16 units as UTF-8, and the rest.
constexpr DWORD kMaxRecordBytes = 256 * 1024;
// Records pile up only from killed saves; one save looks at no more.
constexpr size_t kMaxRecordsScanned = 1000;
constexpr int kRecordNameAttempts = 100;
constexpr int kNumberedDigits = 3;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kFolderAccess = FILE_TRAVERSE | FILE_READ_ATTRIBUTES;
// The numbered file is renamed or deleted through the handle that proved it.
constexpr DWORD kNumberedAccess = DELETE | FILE_READ_ATTRIBUTES;
constexpr DWORD kLookAccess = FILE_READ_ATTRIBUTES;
constexpr DWORD kAttributeAccess = FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;

using Identity = UnfinishedSaves::Identity;

// The recorded file is the one found: the same volume and index, and once
// it was written, the same size and write time.
bool provesOwn(const SaveRecord& record, const Identity& found) {
    return record.file.sameFile(found) &&
           (!record.written || (record.file.writeTime == found.writeTime && record.file.size == found.size));
}

std::optional<Identity> identityOfHandle(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return std::nullopt;
    const auto join = [](DWORD high, DWORD low) { return static_cast<uint64_t>(high) << 32 | low; };
    return Identity{info.dwVolumeSerialNumber, join(info.nFileIndexHigh, info.nFileIndexLow),
                    join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime),
                    join(info.nFileSizeHigh, info.nFileSizeLow)};
}

bool isFolder(HANDLE object) {
    BY_HANDLE_FILE_INFORMATION info;
    return GetFileInformationByHandle(object, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool deleteByHandle(HANDLE file) {
    return mark_for_deletion(file) == ERROR_SUCCESS;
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

std::string recordText(const SaveRecord& saved) {
    const bool backup = saved.kind == SaveRecord::Kind::Backup;
    std::string text =
        fmt::format("{}\n{}\n{}\n{}\n{} {:08x} {:016x}\n", kRecordHeader, str::path_to_utf8(saved.target),
                    str::path_to_utf8(saved.numbered), backup ? kBackupKind : kTextKind, kFileKey,
                    saved.file.volumeSerial, saved.file.fileIndex);
    if (saved.written)
        text += fmt::format("{} {:016x} {:016x}\n", kWrittenKey, saved.file.size, saved.file.writeTime);
    if (backup)
        text += fmt::format("{} {:08x} {:016x}\n", kOriginalKey, saved.original.volumeSerial, saved.original.fileIndex);
    return text;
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

std::vector<std::string_view> splitAt(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const size_t end = text.find(separator);
        parts.push_back(text.substr(0, end));
        if (end == std::string_view::npos)
            return parts;
        text.remove_prefix(end + 1);
    }
}

// "<key> <hex> <hex>" into the two numbers.
template <typename First, typename Second>
bool parsePair(std::string_view line, std::string_view key, First& first, Second& second) {
    const std::vector<std::string_view> words = splitAt(line, ' ');
    return words.size() == 3 && words[0] == key && parseHex(words[1], first) && parseHex(words[2], second);
}

// Anything else than a whole record is none.
std::optional<SaveRecord> parseRecord(std::string_view text) {
    if (text.empty() || text.back() != '\n')
        return std::nullopt;
    text.remove_suffix(1);
    const std::vector<std::string_view> lines = splitAt(text, '\n');
    if (lines.size() < 5 || lines[0] != kRecordHeader || lines[1].empty() || lines[2].empty())
        return std::nullopt;
    SaveRecord saved;
    saved.target = std::filesystem::path(str::to_utf16(lines[1]));
    saved.numbered = std::filesystem::path(str::to_utf16(lines[2]));
    if (lines[3] == kBackupKind)
        saved.kind = SaveRecord::Kind::Backup;
    else if (lines[3] != kTextKind)
        return std::nullopt;
    if (!parsePair(lines[4], kFileKey, saved.file.volumeSerial, saved.file.fileIndex))
        return std::nullopt;
    size_t next = 5;
    if (next < lines.size() && lines[next].starts_with(kWrittenKey)) {
        if (!parsePair(lines[next], kWrittenKey, saved.file.size, saved.file.writeTime))
            return std::nullopt;
        saved.written = true;
        ++next;
    }
    if (saved.kind == SaveRecord::Kind::Backup) {
        if (next >= lines.size() ||
            !parsePair(lines[next], kOriginalKey, saved.original.volumeSerial, saved.original.fileIndex))
            return std::nullopt;
        ++next;
    }
    if (next != lines.size())
        return std::nullopt;
    return saved;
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
    return numbered_form(target, Numbering::Extension, number) == numbered;
}

bool samePath(const std::filesystem::path& a, const std::filesystem::path& b) {
    return str::equals_as_file_names(lexicallyNormalPath(a).native(), lexicallyNormalPath(b).native());
}

bool meansGone(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

FileHandle openFolder(const std::filesystem::path& folder) {
    std::wstring extended;
    try {
        extended = toExtendedLengthPath(folder.native());
    } catch (const std::exception&) {
        SetLastError(ERROR_INVALID_NAME);
        return {};
    }
    return FileHandle(CreateFileW(extended.c_str(), kFolderAccess, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

enum class Backing : uint8_t { Yes, No, Unknown };

// Whether the target is still the file the backup was made of: then the
// killed save never replaced it, and the backup holds nothing the file does not.
Backing stillBacksUp(HANDLE folder, const SaveRecord& saved) {
    const BelowOpen target = open_below(folder, saved.target.filename().native(), kLookAccess, kShareAll,
                                        BelowDisposition::Open, BelowKind::File);
    if (!target.handle)
        return meansGone(target.error) ? Backing::No : Backing::Unknown;
    const std::optional<Identity> now = identityOfHandle(target.handle.get());
    if (!now)
        return Backing::Unknown;
    return now->sameFile(saved.original) ? Backing::Yes : Backing::No;
}

// Clears the read-only attribute of the file open as `file`; the attributes
// it had, or none when it had no such attribute or it cannot be cleared.
std::optional<DWORD> clearReadOnly(HANDLE file) {
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) ||
        (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) == 0)
        return std::nullopt;
    const DWORD had = basic.FileAttributes;
    FILE_BASIC_INFO cleared{};  // zero times are left as they are
    cleared.FileAttributes = had & ~FILE_ATTRIBUTE_READONLY;
    if (cleared.FileAttributes == 0)
        cleared.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (!SetFileInformationByHandle(file, FileBasicInfo, &cleared, sizeof cleared))
        return std::nullopt;
    return had;
}

void restoreAttributes(HANDLE file, DWORD attributes) {
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = attributes;
    SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic);
}

// Gives the backup open as `backup` the name of the target's ".BAK" in
// `folder`, replacing an old one, a read-only one too. 0 or the Windows
// error code.
uint32_t takeBackupName(HANDLE folder, HANDLE backup, const std::wstring& bakName) {
    uint32_t error = rename_into(backup, folder, bakName, true);
    if (error != ERROR_ACCESS_DENIED)
        return error;
    // Windows refuses to replace a read-only file by a rename, and any file
    // open anywhere: the attribute is cleared through a handle closed again.
    const auto openOld = [&] {
        return open_below(folder, bakName, kAttributeAccess, kShareAll, BelowDisposition::Open, BelowKind::File);
    };
    std::optional<DWORD> had;
    {
        const BelowOpen old = openOld();
        had = old.handle ? clearReadOnly(old.handle.get()) : std::nullopt;
    }
    if (!had)
        return error;
    error = rename_into(backup, folder, bakName, true);
    if (error != ERROR_SUCCESS) {
        const BelowOpen old = openOld();
        if (old.handle)
            restoreAttributes(old.handle.get(), *had);
    }
    return error;
}

// A rename onto a second name of the same file changes nothing: both names
// stay, and the numbered one, no longer needed, goes.
void dropSecondName(HANDLE folder, const std::wstring& numberedName, const Identity& backup) {
    const BelowOpen left =
        open_below(folder, numberedName, kNumberedAccess, kShareAll, BelowDisposition::Open, BelowKind::File);
    if (!left.handle)
        return;
    const std::optional<Identity> identity = identityOfHandle(left.handle.get());
    if (identity && identity->sameFile(backup))
        deleteByHandle(left.handle.get());
}

// Settles one record whose numbered file, open as `numbered`, is proven the
// save's own and belongs to the target being saved. True when the record is
// done with: a backup that stays is the user's from now on, and they are told.
bool settleProven(HANDLE folder, HANDLE numbered, const Identity& identity, const SaveRecord& saved,
                  UnfinishedSaves::Settled& settled) {
    const std::string numberedText = str::path_to_utf8(saved.numbered);
    const std::string targetText = str::path_to_utf8(saved.target);
    // A second name of the original is the old version whole from the
    // moment it exists; a copy only once its record says it was written
    // whole. A copy cut short holds part of that version at best, and an
    // older backup of it is worth more: it is removed.
    const bool wholeBackup = saved.written || identity.sameFile(saved.original);
    if (saved.kind == SaveRecord::Kind::Backup && wholeBackup) {
        const Backing backing = stillBacksUp(folder, saved);
        if (backing == Backing::Unknown)
            return false;
        if (backing == Backing::No) {
            const std::wstring bakName = saved.target.filename().native() + kBackupSuffix;
            const uint32_t error = takeBackupName(folder, numbered, bakName);
            if (error != ERROR_SUCCESS) {
                const std::string reason = WinError::fromCode(error).message;
                logging::warn("the backup '{}' left by an unfinished save of '{}' cannot take the name '{}': {}",
                              numberedText, targetText, str::to_utf8(bakName), reason);
                settled.keptBackups.push_back(KeptBackup{saved.numbered, reason, true});
                return true;
            }
            dropSecondName(folder, saved.numbered.filename().native(), identity);
            logging::info("the backup '{}' left by an unfinished save of '{}' takes the name '{}'", numberedText,
                          targetText, str::to_utf8(bakName));
            ++settled.backupsPlaced;
            return true;
        }
    }
    if (!deleteByHandle(numbered)) {
        logging::warn("cannot remove '{}' left by an unfinished save: error {}", numberedText, GetLastError());
        return false;
    }
    logging::info("removed '{}' left by an unfinished save of '{}'", numberedText, targetText);
    ++settled.removed;
    return true;
}

// Settles the record when it is the target's and its file still the one the
// save made, and drops records that no longer name anything of ours.
void settleRecord(HANDLE record, const std::filesystem::path& target, UnfinishedSaves::Settled& settled,
                  const UnfinishedSaves::LookHook& whileLooking) {
    const std::optional<std::string> text = readAll(record);
    const std::optional<SaveRecord> parsed = text ? parseRecord(*text) : std::nullopt;
    if (!parsed || !isNumberedNameOf(parsed->numbered, parsed->target)) {
        deleteByHandle(record);
        return;
    }
    const FileHandle folder = openFolder(parsed->numbered.parent_path());
    if (!folder) {
        if (meansGone(GetLastError()))
            deleteByHandle(record);
        return;
    }
    // The handle that checks the identity is the one that deletes or
    // renames: nothing can slip in between. Another file's record is only
    // looked at, to be dropped once it names nothing of ours: a handle with
    // delete access, even one that shares everything, keeps every program
    // that does not share deletion from opening the file meanwhile, and a
    // backup is a second name of the very file another save is saving.
    const bool own = samePath(parsed->target, target);
    const BelowOpen numbered =
        open_below(folder.get(), parsed->numbered.filename().native(), own ? kNumberedAccess : kLookAccess, kShareAll,
                   BelowDisposition::Open, BelowKind::Any);
    if (!numbered.handle) {
        if (meansGone(numbered.error))
            deleteByHandle(record);
        return;
    }
    if (whileLooking)
        whileLooking(parsed->numbered);
    const std::optional<Identity> identity = identityOfHandle(numbered.handle.get());
    // A folder under the name is nothing a save made.
    if (!identity && !isFolder(numbered.handle.get()))
        return;
    if (!identity || !provesOwn(*parsed, *identity)) {
        deleteByHandle(record);
        return;
    }
    if (!own)
        return;
    if (settleProven(folder.get(), numbered.handle.get(), *identity, *parsed, settled))
        deleteByHandle(record);
}

}  // namespace

SaveClaim& SaveClaim::operator=(SaveClaim&& other) noexcept {
    if (this != &other) {
        release();
        record_ = std::move(other.record_);
        saved_ = std::move(other.saved_);
    }
    return *this;
}

bool SaveClaim::markMade() {
    if (!record_)
        return false;
    const std::optional<UnfinishedSaves::Identity> identity = numberedIdentity("made");
    return identity && rewrite(*identity, false);
}

bool SaveClaim::markWritten() {
    if (!record_)
        return false;
    const std::optional<UnfinishedSaves::Identity> identity = numberedIdentity("written");
    if (!identity)
        return false;
    if (!identity->sameFile(saved_.file)) {
        logging::warn("cannot record '{}' as written: it is another file now", str::path_to_utf8(saved_.numbered));
        return false;
    }
    if (saved_.written && saved_.file == *identity)
        return true;
    return rewrite(*identity, true);
}

std::optional<FileIdentity> SaveClaim::numberedIdentity(std::string_view moment) const {
    std::optional<UnfinishedSaves::Identity> identity = UnfinishedSaves::identityOf(saved_.numbered);
    if (!identity)
        logging::warn("cannot record '{}' as {}: error {}", str::path_to_utf8(saved_.numbered), moment, GetLastError());
    return identity;
}

bool SaveClaim::rewrite(const FileIdentity& file, bool written) {
    SaveRecord updated = saved_;
    updated.file = file;
    updated.written = written;
    if (!writeRecord(record_.get(), recordText(updated))) {
        logging::warn("cannot record '{}': error {}", str::path_to_utf8(saved_.numbered), GetLastError());
        return false;
    }
    saved_ = std::move(updated);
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
    return makeClaim(SaveRecord{target, numbered, SaveRecord::Kind::Text, *identity, false, {}});
}

SaveClaim UnfinishedSaves::claimBackup(const std::filesystem::path& target, const std::filesystem::path& numbered,
                                       const Identity& original) {
    if (folder_.empty())
        return {};
    // A second name will have the original's index; a copy's is recorded
    // once it is made (SaveClaim::markMade).
    return makeClaim(SaveRecord{target, numbered, SaveRecord::Kind::Backup, original, false, original});
}

SaveClaim UnfinishedSaves::makeClaim(SaveRecord saved) {
    const std::string targetText = str::path_to_utf8(saved.target);
    std::error_code error;
    std::filesystem::create_directories(folder_, error);
    static std::atomic<uint32_t> counter{0};
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const uint64_t time = static_cast<uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime;
    for (int attempt = 0; attempt < kRecordNameAttempts; ++attempt) {
        // The time first: the names sort as the saves began.
        const std::filesystem::path name =
            folder_ / fmt::format(L"{:016x}-{:08x}-{:x}{}", time, GetCurrentProcessId(), counter++, kRecordExtension);
        // Shared for reading only: while this save runs, nobody may delete it.
        FileHandle record(CreateFileW(name.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!record) {
            const DWORD failure = GetLastError();
            if (failure == ERROR_FILE_EXISTS)
                continue;
            logging::warn("no record of the save of '{}': cannot create '{}' (error {})", targetText,
                          str::path_to_utf8(name), failure);
            return {};
        }
        if (!writeRecord(record.get(), recordText(saved))) {
            logging::warn("no record of the save of '{}': cannot write '{}' (error {})", targetText,
                          str::path_to_utf8(name), GetLastError());
            deleteByHandle(record.get());
            return {};
        }
        return SaveClaim(std::move(record), std::move(saved));
    }
    logging::warn("no record of the save of '{}': no free name in '{}'", targetText, str::path_to_utf8(folder_));
    return {};
}

UnfinishedSaves::Settled UnfinishedSaves::settleLeftovers(const std::filesystem::path& target) {
    Settled settled;
    if (folder_.empty())
        return settled;
    std::vector<std::filesystem::path> records;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder_, error), end; !error && entry != end;
         entry.increment(error)) {
        if (records.size() >= kMaxRecordsScanned)
            break;
        if (entry->path().extension() == kRecordExtension)
            records.push_back(entry->path());
    }
    // Oldest first: of two backups of one file, the later save's is the
    // version before the file as it is, and it takes the ".BAK" name last.
    std::sort(records.begin(), records.end());
    for (const std::filesystem::path& path : records) {
        // Shared with nobody: a running save's record cannot be opened so.
        const FileHandle record(CreateFileW(path.c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING,
                                            FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (record)
            settleRecord(record.get(), target, settled, whileLooking_);
    }
    return settled;
}
