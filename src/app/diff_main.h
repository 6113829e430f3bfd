#pragma once
// The application object: the settings record, the main window and the
// start-up and message loop of window mode.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "bgd/hash_cache.h"
#include "conv/converter_engine.h"
#include "settings/norvo_options.h"
#include "util/com_apartment.h"
#include "util/exit_codes.h"

class MainWindow;
class ShellContextMenuService;
class ShellWarmup;

class DiffMain : public NorvoOptions {
public:
    DiffMain();
    ~DiffMain();

    // 1: enter the message loop; 0: end now with exitCode (success after the
    // help or version box, exit_code::CommandLineError after a command-line
    // error). Throws on failures.
    int16_t init();
    // The message loop; its result is the process exit code.
    int64_t run();
    // Ends window mode, however it was left: the main window, then the hash
    // cache (flushed and closed), the converters, then COM.
    void shutdown();

    // Null when the HashCache setting is off or the database cannot be opened.
    std::unique_ptr<HashCache> hashCache;
    // Published with the converter rules for the items; window mode only.
    std::unique_ptr<ConverterEngine> converterEngine;
    std::unique_ptr<MainWindow> mainWindow;
    // The shell's context menu of the view's entries.
    std::unique_ptr<ShellContextMenuService> contextMenus;
    // Started once COM is up; stopped before COM ends.
    std::unique_ptr<ShellWarmup> shellWarmup;
    HINSTANCE instance = nullptr;
    HINSTANCE previousInstance = nullptr;
    int32_t showCommand = SW_SHOWDEFAULT;
    HACCEL accelerators = nullptr;
    HWND mainWindowHandle = nullptr;
    int32_t exitCode = exit_code::Success;

private:
    // True when the message was the open Find dialog's.
    bool dispatchToFindDialog(MSG& message);

    std::optional<ComApartment> com_;
};
