#include <windows.h>

#include <cstdlib>
#include <string>

#include "command_line_mode.h"
#include "escaped_exception.h"
#include "util/logging.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // First thing: every later failure, in any mode, then leaves a crash report.
    logging::setup();
    set_window_error_log([](const std::string& line) { logging::error("{}", line); });

    const CommandLineMode mode = choose_command_line_mode(__argc, __argv);
    if (mode != CommandLineMode::Window)
        return run_command_line_mode(mode, __argc, __argv);
    return 0;
}
