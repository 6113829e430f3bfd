// Started by the process runner and converter tests as a converter would be.
// Options first, then one command:
//   --count <file>        appends one byte to the file for every run
//   --delay <ms>          sleeps before the command
//   --fail-if <file>      exits 7 when the file exists
//   exit <code>           exits with the code
//   sleep <ms>            sleeps, exits 0
//   spew <out> <err>      writes that many pattern bytes to stdout and stderr, interleaved
//   grandchild <hold> <ms>  starts itself sleeping <ms>, holding stdout and stderr
//                         when <hold> is 1, prints its process id, exits 0
//   holder <go>           starts itself waiting for <go>, holding stdout and
//                         stderr, prints its process id, exits 0
//   await <go>            waits for <go> to exist, exits 0
//   cat <file>            writes the file to stdout
//   upper <file>          writes the file to stdout with ASCII letters in upper case
//   copy <from> <to>      copies a file
//   fail <code> <text>    writes text and CR LF to stderr, exits with the code
//   args ...              writes each later argument and a NUL to stdout
//   args-to <file> ...    the same into the file
//   paused-write <file> <go> <bytes>  writes half of the pattern bytes into
//                         the file (shared for deletion), waits for <go> to
//                         exist, writes the rest
//   hand-outputs <pid> <done> <ms>  gives process <pid> a handle of its
//                         stdout and one of its stderr, writes their values
//                         to stdout ("<out> <err>\n"), makes the file <done>,
//                         sleeps <ms>, exits 0
//   fill <file> <bytes> <ms>  writes that many pattern bytes into the file,
//                         then sleeps <ms>, exits 0
//   cwd                   writes its current folder (UTF-8) to stdout
// Named other than conv_helper.exe (a copy planted as probe.exe or cmd.exe)
// it only leaves the file "<its name without .exe>-ran" beside itself.
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kUsage = 2;
constexpr int kWriteFailed = 5;
constexpr int kFailIfExists = 7;
constexpr DWORD kChunk = 64 * 1024;
constexpr DWORD kGoPollMs = 50;
constexpr DWORD kGoWaitLimitMs = 120000;

std::string utf8(const std::wstring& text) {
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

// The byte at an offset of every pattern the tests check.
char pattern_byte(uint64_t offset) {
    return static_cast<char>((offset * 7 + 3) & 0xFF);
}

bool write_all(HANDLE handle, const char* bytes, size_t count) {
    while (count > 0) {
        DWORD written = 0;
        const DWORD part = static_cast<DWORD>(count < kChunk ? count : kChunk);
        if (!WriteFile(handle, bytes, part, &written, nullptr) || written == 0)
            return false;
        bytes += written;
        count -= written;
    }
    return true;
}

bool write_pattern(HANDLE handle, uint64_t from, uint64_t to) {
    std::string chunk;
    for (uint64_t at = from; at < to;) {
        const uint64_t end = at + kChunk < to ? at + kChunk : to;
        chunk.clear();
        for (uint64_t i = at; i < end; ++i)
            chunk.push_back(pattern_byte(i));
        if (!write_all(handle, chunk.data(), chunk.size()))
            return false;
        at = end;
    }
    return true;
}

std::string read_file(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int spew(uint64_t outBytes, uint64_t errBytes) {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    uint64_t outAt = 0;
    uint64_t errAt = 0;
    while (outAt < outBytes || errAt < errBytes) {
        const uint64_t outEnd = outAt + kChunk < outBytes ? outAt + kChunk : outBytes;
        const uint64_t errEnd = errAt + kChunk < errBytes ? errAt + kChunk : errBytes;
        if (!write_pattern(out, outAt, outEnd) || !write_pattern(err, errAt, errEnd))
            return kWriteFailed;
        outAt = outEnd;
        errAt = errEnd;
    }
    return 0;
}

// The grandchild runs this helper with the arguments.
int grandchild(bool hold, const std::wstring& arguments) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring commandLine = L"\"" + std::wstring(self) + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    if (!hold) {
        // No standard handles at all: the grandchild holds nothing of ours.
        startup.dwFlags = STARTF_USESTDHANDLES;
    }
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, hold ? TRUE : FALSE, CREATE_NO_WINDOW,
                        nullptr, nullptr, &startup, &started))
        return kUsage;
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    const std::string id = std::to_string(started.dwProcessId) + "\n";
    return write_all(GetStdHandle(STD_OUTPUT_HANDLE), id.data(), id.size()) ? 0 : kWriteFailed;
}

// False when the wait ran out first.
bool await_go(const std::wstring& go) {
    for (DWORD waited = 0; GetFileAttributesW(go.c_str()) == INVALID_FILE_ATTRIBUTES; waited += kGoPollMs) {
        if (waited >= kGoWaitLimitMs)
            return false;
        Sleep(kGoPollMs);
    }
    return true;
}

int paused_write(const std::wstring& path, const std::wstring& go, uint64_t bytes) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return kWriteFailed;
    bool ok = write_pattern(file, 0, bytes / 2);
    FlushFileBuffers(file);
    // The rest is written even when the wait runs out.
    if (ok)
        await_go(go);
    ok = ok && write_pattern(file, bytes / 2, bytes);
    CloseHandle(file);
    return ok ? 0 : kWriteFailed;
}

// Another process then holds both outputs, outside any job of this one.
int hand_outputs(DWORD id, const std::wstring& done, DWORD sleepMs) {
    const HANDLE target = OpenProcess(PROCESS_DUP_HANDLE, FALSE, id);
    if (target == nullptr)
        return kUsage;
    HANDLE given[2] = {nullptr, nullptr};
    const DWORD kinds[2] = {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (int i = 0; i < 2; ++i)
        if (!DuplicateHandle(GetCurrentProcess(), GetStdHandle(kinds[i]), target, &given[i], 0, FALSE,
                             DUPLICATE_SAME_ACCESS))
            return kUsage;
    CloseHandle(target);
    const std::string values = std::to_string(reinterpret_cast<uintptr_t>(given[0])) + " " +
                               std::to_string(reinterpret_cast<uintptr_t>(given[1])) + "\n";
    if (!write_all(GetStdHandle(STD_OUTPUT_HANDLE), values.data(), values.size()))
        return kWriteFailed;
    std::ofstream(std::filesystem::path(done)) << "handed\n";
    Sleep(sleepMs);
    return 0;
}

int write_args(HANDLE target, const std::vector<std::wstring>& args, size_t from) {
    std::string bytes;
    for (size_t i = from; i < args.size(); ++i) {
        bytes += utf8(args[i]);
        bytes.push_back('\0');
    }
    return write_all(target, bytes.data(), bytes.size()) ? 0 : kWriteFailed;
}

bool named_probe() {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::filesystem::path path(self);
    if (_wcsicmp(path.filename().c_str(), L"conv_helper.exe") == 0)
        return false;
    std::ofstream(path.parent_path() / (path.stem().native() + L"-ran")) << "ran\n";
    return true;
}

int fill(const std::wstring& path, uint64_t bytes, DWORD sleepMs) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return kWriteFailed;
    const bool ok = write_pattern(file, 0, bytes);
    CloseHandle(file);
    Sleep(sleepMs);
    return ok ? 0 : kWriteFailed;
}

int current_folder() {
    wchar_t folder[MAX_PATH];
    const DWORD length = GetCurrentDirectoryW(MAX_PATH, folder);
    const std::string text = utf8(std::wstring(folder, length));
    return write_all(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), text.size()) ? 0 : kWriteFailed;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (named_probe())
        return 0;
    std::vector<std::wstring> args(argv, argv + argc);
    size_t at = 1;
    while (at + 1 < args.size() && args[at].starts_with(L"--")) {
        const std::wstring& value = args[at + 1];
        if (args[at] == L"--count") {
            std::ofstream(std::filesystem::path(value), std::ios::binary | std::ios::app) << 'x';
        } else if (args[at] == L"--delay") {
            Sleep(static_cast<DWORD>(std::wcstoul(value.c_str(), nullptr, 10)));
        } else if (args[at] == L"--fail-if") {
            if (GetFileAttributesW(value.c_str()) != INVALID_FILE_ATTRIBUTES)
                return kFailIfExists;
        } else {
            return kUsage;
        }
        at += 2;
    }
    if (at >= args.size())
        return kUsage;
    const std::wstring command = args[at];
    const size_t left = args.size() - at - 1;
    const auto number = [&](size_t i) { return std::wcstoull(args[at + i].c_str(), nullptr, 10); };
    if (command == L"exit" && left >= 1)
        return static_cast<int>(number(1));
    if (command == L"sleep" && left >= 1) {
        Sleep(static_cast<DWORD>(number(1)));
        return 0;
    }
    if (command == L"spew" && left >= 2)
        return spew(number(1), number(2));
    if (command == L"grandchild" && left >= 2)
        return grandchild(args[at + 1] == L"1", L"sleep " + args[at + 2]);
    if (command == L"holder" && left >= 1)
        return grandchild(true, L"await \"" + args[at + 1] + L"\"");
    if (command == L"await" && left >= 1)
        return await_go(args[at + 1]) ? 0 : kUsage;
    if (command == L"cat" && left >= 1) {
        const std::string bytes = read_file(args[at + 1]);
        return write_all(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), bytes.size()) ? 0 : kWriteFailed;
    }
    if (command == L"upper" && left >= 1) {
        std::string bytes = read_file(args[at + 1]);
        for (char& c : bytes)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        return write_all(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), bytes.size()) ? 0 : kWriteFailed;
    }
    if (command == L"copy" && left >= 2) {
        const std::string bytes = read_file(args[at + 1]);
        std::ofstream(std::filesystem::path(args[at + 2]), std::ios::binary) << bytes;
        return 0;
    }
    if (command == L"fail" && left >= 2) {
        const std::string text = utf8(args[at + 2]) + "\r\n";
        write_all(GetStdHandle(STD_ERROR_HANDLE), text.data(), text.size());
        return static_cast<int>(number(1));
    }
    if (command == L"args")
        return write_args(GetStdHandle(STD_OUTPUT_HANDLE), args, at + 1);
    if (command == L"args-to" && left >= 1) {
        const HANDLE file = CreateFileW(args[at + 1].c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return kWriteFailed;
        const int result = write_args(file, args, at + 1);
        CloseHandle(file);
        return result;
    }
    if (command == L"hand-outputs" && left >= 3)
        return hand_outputs(static_cast<DWORD>(number(1)), args[at + 2], static_cast<DWORD>(number(3)));
    if (command == L"paused-write" && left >= 3)
        return paused_write(args[at + 1], args[at + 2], number(3));
    if (command == L"fill" && left >= 3)
        return fill(args[at + 1], number(2), static_cast<DWORD>(number(3)));
    if (command == L"cwd")
        return current_folder();
    return kUsage;
}
