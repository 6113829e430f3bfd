#include "util/crash_file.h"

#include <winternl.h>

#include <iterator>

namespace logging {

namespace {

// The longest path the system has, a folder's and a name's together.
constexpr size_t kMaxPathChars = 32767;
constexpr std::wstring_view kNativePrefix = L"\\??\\";
constexpr std::wstring_view kNativeShare = L"\\??\\UNC\\";

// One crash report is written at a time (the handler lets one thread in), so
// the path has one place, outside the stack a stack overflow left.
wchar_t g_nativePath[kMaxPathChars + 1];
wchar_t g_currentFolder[kMaxPathChars + 1];

// The native form of `name` in the current folder, in g_nativePath; its
// length in characters, 0 when it does not fit.
size_t native_path_in_current_folder(std::string_view name) {
    const DWORD folderChars = GetCurrentDirectoryW(static_cast<DWORD>(std::size(g_currentFolder)), g_currentFolder);
    if (folderChars == 0 || folderChars >= std::size(g_currentFolder))
        return 0;
    std::wstring_view rest(g_currentFolder, folderChars);
    std::wstring_view prefix = kNativePrefix;
    if (rest.starts_with(L"\\\\?\\") || rest.starts_with(L"\\\\.\\")) {
        rest.remove_prefix(4);
    } else if (rest.starts_with(L"\\\\")) {
        prefix = kNativeShare;
        rest.remove_prefix(2);
    }
    const bool needsSeparator = !rest.ends_with(L'\\');
    const size_t total = prefix.size() + rest.size() + (needsSeparator ? 1 : 0) + name.size();
    if (total > kMaxPathChars)
        return 0;
    size_t at = 0;
    for (const wchar_t c : prefix)
        g_nativePath[at++] = c;
    for (const wchar_t c : rest)
        g_nativePath[at++] = c;
    if (needsSeparator)
        g_nativePath[at++] = L'\\';
    for (const char c : name)
        g_nativePath[at++] = static_cast<unsigned char>(c);
    return at;
}

}  // namespace

CrashFile::CrashFile(std::string_view name, Mode mode) noexcept {
    const size_t chars = native_path_in_current_folder(name);
    if (chars == 0 || chars * sizeof(wchar_t) > UINT16_MAX)
        return;
    UNICODE_STRING path;
    path.Buffer = g_nativePath;
    path.Length = path.MaximumLength = static_cast<USHORT>(chars * sizeof(wchar_t));
    OBJECT_ATTRIBUTES object;
    InitializeObjectAttributes(&object, &path, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
    IO_STATUS_BLOCK status{};
    HANDLE opened = nullptr;
    const ACCESS_MASK access = (mode == Mode::Append ? FILE_APPEND_DATA : GENERIC_WRITE) | SYNCHRONIZE;
    const ULONG disposition = mode == Mode::Append ? FILE_OPEN_IF : FILE_OVERWRITE_IF;
    const NTSTATUS outcome =
        NtCreateFile(&opened, access, &object, &status, nullptr, FILE_ATTRIBUTE_NORMAL, FILE_SHARE_READ, disposition,
                     FILE_SYNCHRONOUS_IO_NONALERT | FILE_NON_DIRECTORY_FILE, nullptr, 0);
    if (NT_SUCCESS(outcome))
        handle_ = opened;
}

CrashFile::~CrashFile() {
    if (handle_ == nullptr)
        return;
    flush();
    CloseHandle(handle_);
}

void CrashFile::put(char c) {
    if (used_ == kBufferBytes)
        flush();
    buffer_[used_++] = c;
}

void CrashFile::write(std::string_view bytes) {
    if (handle_ == nullptr)
        return;
    // Byte by byte: the line ends change, and a line read from damaged memory
    // faults here, in the report's own code, not inside the system.
    for (const char c : bytes) {
        if (c == '\n')
            put('\r');
        put(c);
    }
}

void CrashFile::flush() {
    DWORD written = 0;
    if (handle_ != nullptr && used_ > 0)
        WriteFile(handle_, buffer_, static_cast<DWORD>(used_), &written, nullptr);
    used_ = 0;
}

}  // namespace logging
