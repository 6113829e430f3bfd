/*
 * Chooses the handles the benchmark prints to and writes text to them with converted line ends.
 */
#include "bench/bench_console.h"

#include <string>

#include "util/console.h"

namespace {

bool usable(HANDLE handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

std::string withCrLf(std::string_view text) {
    std::string converted;
    converted.reserve(text.size() + 8);
    for (char c : text) {
        // Callers pass a bare "\n": one that already follows a "\r" would get a second.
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
    // Attaching fails when the parent has no console, so a new one is made.
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        AllocConsole();
    console_ = FileHandle(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr));
    if (!console_)
        return;
    out_ = console_.get();
    // A usable error handle, such as a redirected one, is kept.
    if (!usable(err_))
        err_ = console_.get();
}

void BenchConsole::write(HANDLE handle, std::string_view text) {
    if (usable(handle) && !text.empty())
        console::write_to(handle, withCrLf(text));
}
