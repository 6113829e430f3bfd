// The shared main of every test program: a crash must end the test, never
// wait on a dialog, and (in the window tests) no message box may wait for a
// person.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#ifdef CORVANTA_WINDOW_TESTS
#include "gui/message_box.h"
#endif

int main(int argc, char** argv) {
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
