/*
 * Brings window mode up, pumps its messages and takes it down again. init() reads the settings and
 * then the command line, which may end the start with a box and an exit code; only after that does
 * it build the window, the hash cache, the converters, COM and the shell helpers. run() offers a
 * message to the Find dialog, then to the accelerators, then to its window. shutdown() releases
 * what init() built, in an order set by which part still points to another.
 */
#include "app/diff_main.h"

#include <shellapi.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "app/command_ids.h"
#include "app/main_window/main_window.h"
#include "bgd/hash_cache_file.h"
#include "dlg/find_dialog.h"
#include "file/long_path.h"
#include "gui/message_box.h"
#include "settings/command_line.h"
#include "util/args.h"
#include "util/locale_settings.h"
#include "util/logging.h"
#include "util/os_description.h"
#include "util/program_version.h"
#include "util/str.h"
#include "util/win_error.h"
#include "ux/shell_context_menu.h"
#include "ux/shell_warmup.h"
#include "win/update_installer.h"

namespace {

constexpr char kCaption[] = "Corvanta";
// A window compares two paths; a third would be left out without a word.
constexpr size_t kMaxPathArguments = 2;

void show_save_failure(const std::string& text) {
    win::message_box(nullptr, text, kCaption, MB_OK | MB_ICONERROR);
}

void show_invalid_command_line(const std::string& reason) {
    win::message_box(nullptr,
                     "Invalid command line:\n" + reason + "\n\nSee the \"Command Line\" help topic (Help > Index).",
                     kCaption, MB_ICONERROR);
}

}  // namespace

DiffMain::DiffMain() {
    // Changes the user made would otherwise be lost without a word.
    setSaveFailureNotice(&show_save_failure);
}

// Usually the second call, as window mode has already shut down by itself; resetting an empty
// pointer does nothing.
DiffMain::~DiffMain() {
    shutdown();
}

void DiffMain::shutdown() {
    // The window was handed plain pointers to the hash cache and the context menu service, so it
    // goes before both.
    mainWindow.reset();
    contextMenus.reset();
    // Before COM ends: the thread may be inside the shell.
    shellWarmup.reset();
    hashCache.reset();
    // Withdraws the published pointers before the engine behind one of them is destroyed.
    converters::publish(nullptr, nullptr);
    converterEngine.reset();
    com_.reset();
}

int16_t DiffMain::init() {
    LogScope scope("Application startup");
    LocaleSettings::init();
    set_system_description("Version: unknown");
    os_description();
    // Must come before the parse, which gets compare as it stands after this call; options.compare
    // then replaces it.
    getProfileInfo();

    CommandLineOptions options;
    try {
        options = cli::parse_arguments(args::utf8_process_arguments(), compare);
    } catch (const CLI::CallForVersion&) {
        win::message_box(nullptr, program_version::kAboutText, kCaption, MB_ICONINFORMATION);
        exitCode = exit_code::Success;
        return 0;
    } catch (const CLI::CallForHelp&) {
        win::message_box(nullptr,
                         "Corvanta is a windowed application - the available switches are described in the "
                         "\"Command Line\" help topic (Help > Index).",
                         kCaption, MB_ICONINFORMATION);
        exitCode = exit_code::Success;
        return 0;
    } catch (const CLI::ParseError& e) {
        show_invalid_command_line(e.what());
        exitCode = exit_code::CommandLineError;
        return 0;
    }
    if (options.files.size() > kMaxPathArguments) {
        std::string extra;
        // Quotes each surplus path: with a, b, c and d given, extra becomes "c", "d".
        for (size_t i = kMaxPathArguments; i < options.files.size(); ++i)
            extra += (extra.empty() ? "\"" : ", \"") + options.files[i] + "\"";
        show_invalid_command_line(fmt::format("{} paths given, at most {} are compared; not used: {}",
                                              options.files.size(), kMaxPathArguments, extra));
        exitCode = exit_code::CommandLineError;
        return 0;
    }
    compare = options.compare;
    readOnlyLeft = options.readOnlyLeft;
    readOnlyRight = options.readOnlyRight;
    // NotGiven leaves both fields alone, so a missing switch stays distinct from one that turns
    // backups off.
    if (options.backup != BackupRequest::NotGiven) {
        backupOverride = options.backup == BackupRequest::On;
        backupOverrideSet = true;
    }

    // The constructor throws when no window comes up, and the exception leaves init(). It also
    // reads the options set above, such as readOnlyLeft for the title.
    mainWindow = std::make_unique<MainWindow>(instance, showCommand, *this);
    // A null table is tolerated: run() then skips the translation.
    accelerators = LoadAcceleratorsA(instance, "NORVO");
    mainWindowHandle = mainWindow->hwnd();

    // The window's background queue takes it, with hash_cache_cap(hashCacheMax),
    // once the view has one.
    hashCache.reset();
    hashCache = open_hash_cache_beside(iniPath, hashCacheEnabled);
    mainWindow->setHashCache(hashCache.get());

    // Only window mode converts; the command-line modes compare files as they are.
    converterEngine =
        std::make_unique<ConverterEngine>(converter_cache_folder_beside(iniPath), converter_cache_cap(convCacheMax));
    converters::publish(&converterRules, converterEngine.get());

    com_.emplace();
    mainWindow->startDailyUpdateCheck();
    update_ui::prune_stale_downloads();
    contextMenus = std::make_unique<ShellContextMenuService>();
    mainWindow->setContextMenuService(*contextMenus);
    shellWarmup = std::make_unique<ShellWarmup>(&warm_up_shell);
    shellWarmup->start();

    const std::vector<std::string>& files = options.files;
    // An empty string counts as no path: {"a", ""} gives false, and the file selection opens
    // instead.
    mainWindow->startedWithPair = files.size() >= 2 && !files[0].empty() && !files[1].empty();

    // Each path names what the system opens for it, in full: "dst " opens
    // "dst", while "dst \" and "\\?\...\dst " open "dst " itself.
    const auto opened = [](const std::string& typed) {
        return typed.empty() ? typed : str::to_utf8(fullOpenedPath(str::to_utf16(typed)));
    };
    const std::string left = opened(files.size() >= 1 ? files[0] : std::string());
    const std::string right = opened(files.size() >= 2 ? files[1] : std::string());
    if (mainWindow->startedWithPair) {
        mainWindow->openStartPaths(left, right);
        mainWindow->compareCurrent();
    } else {
        SendMessageA(mainWindowHandle, WM_COMMAND, IDM_SELECT_FILES, 0);
    }
    return 1;
}

bool DiffMain::dispatchToFindDialog(MSG& message) {
    FindDialog* find = mainWindow->findDialog();
    HWND dialog = find != nullptr ? find->dialog() : nullptr;
    // Key messages go to the control that has the focus, so children of the dialog count as well.
    if (dialog == nullptr || (message.hwnd != dialog && !IsChild(dialog, message.hwnd)))
        return false;
    // F3 in the dialog searches again, Shift+F3 upwards.
    if (message.message == WM_KEYDOWN && message.wParam == VK_F3) {
        // GetKeyState is negative while the key is down, so >= 0 means no Shift and a search
        // downwards.
        find->setDown(GetKeyState(VK_SHIFT) >= 0);
        if (find->searchText().empty())
            find->show();
        else
            find->findNext();
        // True ends the handling in run(), so the same F3 does not reach the accelerators too.
        return true;
    }
    return IsDialogMessageA(dialog, &message) != FALSE;
}

int64_t DiffMain::run() {
    MSG message{};
    while (true) {
        // GetMessageA gives 0 for WM_QUIT, whose wParam is the exit code, but -1 on an error; a
        // plain truth test would take the error for a message.
        const BOOL got = GetMessageA(&message, nullptr, 0, 0);
        if (got == 0)
            return static_cast<int64_t>(message.wParam);
        if (got == -1) {
            logging::error("GetMessage failed: {}", WinError::fromLastError().text);
            return exit_code::MessageLoopFailed;
        }
        // The dialog comes before the accelerators, so keys typed into it are not turned into
        // commands of the main window.
        if (mainWindow && dispatchToFindDialog(message))
            continue;
        if (accelerators != nullptr && TranslateAcceleratorA(mainWindowHandle, accelerators, &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}
