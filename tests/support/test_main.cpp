// The shared main of every test program: a crash must end the test, never
// wait on a dialog, and (in the window tests) no message box may wait for a
// person.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#ifdef CORVANTA_WINDOW_TESTS
#include "gui/message_box.h"
#endif

namespace {

// The test runner (build/wine-run) names a file to write as soon as the
// program runs: a run that failed without it never reached the tests, and only
// such a run is started again.
void mark_started() {
    if (const wchar_t* marker = _wgetenv(L"CORVANTA_TEST_STARTED_MARKER"))
        std::ofstream(std::filesystem::path(marker)) << "started\n";
}

}  // namespace

int main(int argc, char** argv) {
    mark_started();
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
#ifdef CORVANTA_WINDOW_TESTS
    win::set_message_box_answerer([](HWND, std::string_view text, std::string_view caption, UINT) {
        ADD_FAILURE() << "unexpected message box \"" << caption << "\": " << text;
        return IDCANCEL;
    });
#endif
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
