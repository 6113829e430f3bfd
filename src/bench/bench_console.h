#pragma once
// The console of the /benchmark mode. The program is a window-subsystem exe:
// standard handles given by a shell, script or test are used as they are;
// only without a usable standard output does it attach to the parent's
// console, or make one. Text is UTF-8; each "\n" goes out as CR LF, as UTF-16
// on a console, as UTF-8 bytes when redirected.
#include <windows.h>

#include <string_view>

#include "util/kernel_handle.h"

class BenchConsole {
public:
    // Binds the standard handles (attaching or creating a console when
    // standard output is unusable).
    BenchConsole();
    BenchConsole(const BenchConsole&) = delete;
    BenchConsole& operator=(const BenchConsole&) = delete;

    void out(std::string_view text) { write(out_, text); }
    void err(std::string_view text) { write(err_, text); }

private:
    static void write(HANDLE handle, std::string_view text);

    HANDLE out_ = nullptr;
    HANDLE err_ = nullptr;
    // CONOUT$, opened when a console had to be found.
    FileHandle console_;
};
