// Holds Wine's desktop open while the tests run.
//
// Wine closes a desktop about a second after its last user leaves, and the
// next process that needs it starts the desktop process again as its own
// child. That child inherits the starter's output pipe and lives as long as
// anyone uses the desktop, so under a parallel test run the test that
// happened to start it never reaches end-of-file in the eyes of the runner
// and times out after it passed. This program stays on the desktop from
// before the first test until Wine is shut down, so no test ever starts it.
//
//   desktop_keeper <ready-file>   writes the file once it holds the desktop
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fputs("usage: desktop_keeper <ready-file>\n", stderr);
        return 2;
    }
    // Creating a window makes this thread a user of the desktop (and starts
    // the desktop process if it is not running, with this program's output).
    HWND window = CreateWindowExW(0, L"STATIC", L"desktop keeper", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) {
        std::fprintf(stderr, "desktop_keeper: no window (error %lu)\n", GetLastError());
        return 1;
    }
    HANDLE ready = CreateFileW(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ready == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "desktop_keeper: cannot write the ready file (error %lu)\n", GetLastError());
        return 1;
    }
    CloseHandle(ready);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
    return 0;
}
