/*
 * Loads and saves one section of an ini file through the ANSI private-profile calls. The path
 * arrives as UTF-8, and setPath must run before the first read or write, because those calls use
 * the converted form it computes. Single values come unquoted from the system, while readSection
 * fetches raw lines and does the trimming and unquoting itself. IniLock hashes a path into a mutex
 * name, so that copies using one file wait for one another.
 */
#include "platform/windows/profile_storage_win.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Values are read into a buffer that starts at 513 bytes and doubles until the
// value fits, so a long path or converter command never arrives cut short.
constexpr DWORD kFirstValueBuffer = 513;
constexpr DWORD kFirstSectionBuffer = 16 * 1024;
constexpr DWORD kMaxBuffer = 16 * 1024 * 1024;
constexpr DWORD kPathBuffer = 520;

std::string_view trim_blanks(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// The ini functions drop one pair of matching double quotes or apostrophes.
std::string_view strip_quotes(std::string_view value) {
    // The length test keeps a lone quote, which is both first and last character, from being taken
    // for a pair.
    if (value.size() >= 2 && value.front() == value.back() && (value.front() == '"' || value.front() == '\''))
        return value.substr(1, value.size() - 2);
    return value;
}

bool is_ascii(std::string_view text) {
    // A plain char may be signed, and bytes from 0x80 up would then be negative and pass the test.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

namespace win {

std::optional<std::string> to_ansi(std::wstring_view text) {
    if (text.empty())
        return std::nullopt;
    // The UTF-8 code page takes neither the flag nor the default-character question.
    const bool utf8 = GetACP() == CP_UTF8;
    const UINT codePage = utf8 ? CP_UTF8 : CP_ACP;
    // Best-fit mapping would swap a character for a similar one and so name a different file; with
    // it off, such characters set usedDefault and the text is refused.
    const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* usedDefaultOut = utf8 ? nullptr : &usedDefault;
    const int inLength = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(codePage, flags, text.data(), inLength, nullptr, 0, nullptr, usedDefaultOut);
    if (length <= 0 || usedDefault)
        return std::nullopt;
    std::string result(static_cast<size_t>(length), '\0');
    usedDefault = FALSE;
    if (WideCharToMultiByte(codePage, flags, text.data(), inLength, result.data(), length, nullptr, usedDefaultOut) !=
            length ||
        usedDefault)
        return std::nullopt;
    return result;
}

}  // namespace win

std::string profile_api_path(const std::string& path, const ProfileWarningSink& warn) {
    if (path.empty() || is_ascii(path) || GetACP() == CP_UTF8)
        return path;
    const int wideLength =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()), nullptr, 0);
    if (wideLength <= 0)
        return path;
    std::wstring wide(static_cast<size_t>(wideLength), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()), wide.data(),
                        wideLength);

    if (auto ansi = win::to_ansi(wide))
        return *ansi;

    // Only the folder can be shortened: the file may not exist yet.
    const size_t separator = wide.find_last_of(L"\\/");
    if (separator != std::wstring::npos) {
        const std::wstring folder = wide.substr(0, separator);
        wchar_t shortFolder[kPathBuffer];
        const DWORD length = GetShortPathNameW(folder.c_str(), shortFolder, kPathBuffer);
        // Zero means failure, and a result of kPathBuffer or more is a required size, with no
        // usable path in the buffer.
        if (length >= 1 && length < kPathBuffer) {
            const std::wstring shortPath = std::wstring(shortFolder, length) + L"\\" + wide.substr(separator + 1);
            // This still fails when the file name itself has no ANSI form, or when the volume
            // keeps no short names and the folder comes back unchanged.
            if (auto ansi = win::to_ansi(shortPath))
                return *ansi;
        }
    }
    if (warn)
        warn("ini path has no ANSI or 8.3 form - settings cannot be saved: " + path);
    return path;
}

std::string profile_mutex_name(const std::string& apiPath) {
    char full[kPathBuffer];
    // Relative and absolute spellings meet here and so hash alike; when the full path is
    // unavailable or too long, the path is hashed as given.
    const DWORD length = GetFullPathNameA(apiPath.c_str(), kPathBuffer, full, nullptr);
    const std::string_view name =
        length >= 1 && length < kPathBuffer ? std::string_view(full, length) : std::string_view(apiPath);
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : name) {
        hash ^= AsciiCaseLess::fold(c);
        hash *= 0x100000001b3ull;
    }
    char result[64];
    std::snprintf(result, sizeof result, "Local\\Corvanta-ini-%016llx", static_cast<unsigned long long>(hash));
    return result;
}

ProfileStorage::ProfileStorage(std::string section, ProfileWarningSink warn)
    : section_(std::move(section)), warn_(std::move(warn)) {}

void ProfileStorage::setPath(std::string path) {
    path_ = std::move(path);
    apiPath_ = profile_api_path(path_, warn_);
}

bool ProfileStorage::getString(const char* key, std::string& value) {
    std::vector<char> buffer(kFirstValueBuffer);
    DWORD length = 0;
    for (;;) {
        const auto size = static_cast<DWORD>(buffer.size());
        length = GetPrivateProfileStringA(section_.c_str(), key, value.c_str(), buffer.data(), size, apiPath_.c_str());
        // A value that did not fit comes back as size - 1 bytes.
        if (length + 1 < size || size >= kMaxBuffer)
            break;
        // A value of exactly 512 bytes also takes a second round: 512 + 1 is not below 513, so it
        // is read again into 1026 bytes.
        buffer.assign(static_cast<size_t>(size) * 2, '\0');
    }
    if (length == 0)
        return false;
    value.assign(buffer.data(), length);
    return true;
}

bool ProfileStorage::putString(const char* key, const std::string& value) {
    // The ini functions drop the blanks that begin or end a value, and one
    // pair of quotes around it: such a value ("C:\\src ", a folder of its
    // own) is written inside quotes, which reading drops again.
    const bool quoted = trim_blanks(value).size() != value.size() || strip_quotes(value).size() != value.size();
    const std::string written = quoted ? '"' + value + '"' : value;
    return WritePrivateProfileStringA(section_.c_str(), key, written.c_str(), apiPath_.c_str()) != FALSE;
}

int32_t ProfileStorage::getInt(const char* key, int32_t defaultValue) {
    // The call returns an unsigned number; the cast restores the sign, so a default of -1 comes
    // back as 4294967295 and becomes -1 again.
    return static_cast<int32_t>(GetPrivateProfileIntA(section_.c_str(), key, defaultValue, apiPath_.c_str()));
}

bool ProfileStorage::putInt(const char* key, int32_t value) {
    return putString(key, std::to_string(value));
}

IniSection ProfileStorage::readSection() const {
    std::vector<char> buffer(kFirstSectionBuffer, '\0');
    DWORD length = 0;
    for (;;) {
        const auto size = static_cast<DWORD>(buffer.size());
        length = GetPrivateProfileSectionA(section_.c_str(), buffer.data(), size, apiPath_.c_str());
        // A section that did not fit comes back as size - 2 bytes.
        if (length + 2 < size || size >= kMaxBuffer)
            break;
        buffer.assign(static_cast<size_t>(size) * 2, '\0');
    }
    length = std::min<DWORD>(length, static_cast<DWORD>(buffer.size()));

    IniSection result;
    const std::string_view all(buffer.data(), length);
    size_t pos = 0;
    // The block is a run of strings, each ended by a null; pos jumps past that null, and a last
    // string without one stops at the block's end.
    while (pos < all.size()) {
        size_t end = all.find('\0', pos);
        if (end == std::string_view::npos)
            end = all.size();
        const std::string_view line = all.substr(pos, end - pos);
        pos = end + 1;
        // The first equals sign splits the line: a=b=c gives the key a and the value b=c.
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view key = trim_blanks(line.substr(0, equals));
        if (key.empty())
            continue;
        // Trimming comes before unquoting: blanks outside the quotes go, those inside stay part of
        // the value.
        const std::string_view value = strip_quotes(trim_blanks(line.substr(equals + 1)));
        result.emplace(std::string(key), std::string(value));  // the first occurrence stays
    }
    return result;
}

// FALSE leaves the new mutex unowned: hold_ takes it by waiting, whichever copy created it. mutex_
// is declared first, so its handle exists when hold_ uses it.
IniLock::IniLock(const std::string& apiPath, DWORD waitMs)
    : mutex_(CreateMutexA(nullptr, FALSE, profile_mutex_name(apiPath).c_str())), hold_(mutex_.get(), waitMs) {}
