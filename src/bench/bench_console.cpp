#include "bench/bench_console.h"

#include <string>

#include "util/str.h"

namespace {

bool usable(HANDLE handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

std::string withCrLf(std::string_view text) {
    std::string converted;
    converted.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '\n')
            converted += '\r';
        converted += c;
    }
    return converted;
}

}  // namespace

BenchConsole::BenchConsole() {
    out_ = GetStdHandle(STD_OUTPUT_HANDLE);
    err_ = GetStdHandle(STD_ERROR_HANDLE);
    if (usable(out_))
        return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        AllocConsole();
    console_ = FileHandle(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr));
    if (!console_)
        return;
    out_ = console_.get();
    if (!usable(err_))
        err_ = console_.get();
}

void BenchConsole::write(HANDLE handle, std::string_view text) {
    if (!usable(handle) || text.empty())
        return;
    const std::string bytes = withCrLf(text);
    DWORD mode = 0;
    DWORD written = 0;
    if (GetConsoleMode(handle, &mode)) {
        const std::wstring wide = str::to_utf16(bytes);
        WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    // A pipe takes partial writes: go on until everything is out or it fails.
    size_t offset = 0;
    while (offset < bytes.size()) {
        if (!WriteFile(handle, bytes.data() + offset, static_cast<DWORD>(bytes.size() - offset), &written, nullptr) ||
            written == 0)
            return;
        offset += written;
    }
}
