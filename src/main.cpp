#include <windows.h>

#include "util/logging.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // First thing: every later failure, in any mode, then leaves a crash report.
    logging::setup();
    return 0;
}
