#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <exception>
#include <string>

#include "app/command_line_mode.h"
#include "app/diff_main.h"
#include "app/main_window/main_window.h"
#include "gui/escaped_exception.h"
#include "gui/gdiplus_session.h"
#include "gui/message_box.h"
#include "gui/window.h"
#include "util/exit_codes.h"
#include "util/logging.h"
#include "util/windows_error.h"

namespace {

// The gauge class: windows made by dialog templates, bound to the one gauge object.
void register_gauge_class(HINSTANCE instance) {
    WNDCLASSEXA wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.cbWndExtra = 8;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = gauge_class_name;
    // Without it the progress dialogs show no bar; the program still works.
    if (const std::error_code error = register_window_class(wc))
        logging::error("cannot register the gauge class: {}", system_message(error));
}

// Window mode from start-up to shutdown; the exit code.
int run_window_mode(DiffMain& app) {
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    const UINT previousErrorMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    if (app.previousInstance == nullptr) {
        registerMainWindowClass(app.instance);
        register_gauge_class(app.instance);
    }
    GdiplusSession gdiplus;
    int result = exit_code::Success;
    try {
        if (app.init() == 1) {
            result = static_cast<int>(app.run());
        } else {
            result = app.exitCode;
        }
    } catch (const std::exception& e) {
        // A start-up that failed must not look like one that ended well.
        logging::error("exception: {}", e.what());
        win::message_box(nullptr, std::string("Corvanta could not start:\n\n") + e.what(), "Corvanta", MB_ICONERROR);
        result = exit_code::StartFailed;
    }
    app.shutdown();
    SetErrorMode(previousErrorMode);
    return result;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR, int showCommand) {
    // First thing: every later failure, in any mode, then leaves a crash
    // report, and what the settings record logs while it is built is kept.
    logging::setup();
    set_window_error_log([](const std::string& line) { logging::error("{}", line); });
    static DiffMain app;

    const CommandLineMode mode = choose_command_line_mode(__argc, __argv);
    if (mode != CommandLineMode::Window)
        return run_command_line_mode(mode, __argc, __argv);

    app.instance = instance;
    app.previousInstance = previousInstance;
    app.showCommand = showCommand;
    return run_window_mode(app);
}
