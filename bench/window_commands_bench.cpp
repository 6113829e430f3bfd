// Drives a real main window (the program's accelerators and message loop
// shape) with keys typed through SendInput, from a second thread that waits
// for what the user waits for:
//   window_commands_bench wait <data> <settings folder>
//     F5 on a small text pair, a folder of such pairs and a small binary
//     pair, from the key to the end of the command (the window answering
//     again), beside the engine's own comparison of the same pair; then F5 on
//     two trees and Escape once the "Please Wait..." dialog shows, from the
//     key to the dialog's window being gone.
//   window_commands_bench binary <data> <settings folder>
//     the background content pass of two trees of small pairs, and Binary
//     Comparison (Ctrl+B) on the same pairs with that pass stopped, per pair.
// <data> is what bench/generate_window_inputs.py writes. Prints one
// "key value..." line per measure.
#include <windows.h>
#include <commctrl.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/main_window/main_window.h"
#include "bench_support.h"
#include "bgd/bgd_queue.h"
#include "compare/item_selection.h"
#include "gui/disp_window.h"
#include "settings/norvo_options.h"
#include "util/console.h"
#include "util/status_io.h"
#include "util/str.h"

namespace {

constexpr int kRounds = 5;
constexpr int kBinaryRounds = 2;
// Escape is typed this long after the dialog shows, as a user would.
constexpr DWORD kEscapeAfterMs = 150;
// Longer than any command here takes; a command still running then is
// reported as stuck.
constexpr DWORD kCommandLimitMs = 120'000;
// Binary Comparison still running after this long is cancelled with Escape
// and counted for the pairs it decided.
constexpr DWORD kBinaryLimitMs = 30'000;
constexpr UINT kRunOnWindowThread = WM_APP + 40;
constexpr wchar_t kDialogClass[] = L"#32770";
constexpr wchar_t kDialogCaption[] = L"Please Wait...";

void print(const std::string& line) {
    console::write_line(line);
}

double now_ms() {
    static const LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double minimum(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

std::string windows_path(const std::filesystem::path& path) {
    return str::to_utf8(path.wstring());
}

class QuietStatus final : public StatusIO {
public:
    bool poll() override { return false; }
    bool isLive() override { return false; }
    bool aborted() override { return false; }
};

void type_keys(std::initializer_list<WORD> down) {
    std::vector<INPUT> inputs;
    for (WORD key : down) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key;
        inputs.push_back(input);
    }
    for (auto key = std::rbegin(down); key != std::rend(down); ++key) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = *key;
        input.ki.dwFlags = KEYEVENTF_KEYUP;
        inputs.push_back(input);
    }
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// The window's thread: the program's message loop, which tells when an
// accelerator's command has ended, and runs what the driver hands it.
class WindowThread {
public:
    WindowThread(MainWindow& window, HACCEL accelerators) : window_(window), accelerators_(accelerators) {
        commandEnded_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    }
    ~WindowThread() { CloseHandle(commandEnded_); }

    void run() {
        MSG message{};
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            if (message.hwnd == nullptr && message.message == kRunOnWindowThread) {
                auto* work = reinterpret_cast<std::function<void()>*>(message.lParam);
                (*work)();
                SetEvent(reinterpret_cast<HANDLE>(message.wParam));
                continue;
            }
            if (accelerators_ != nullptr && TranslateAcceleratorW(window_.hwnd(), accelerators_, &message)) {
                endedAt_ = now_ms();
                SetEvent(commandEnded_);
                continue;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }

    // Runs the work on the window's thread and waits for it.
    void call(std::function<void()> work) {
        HANDLE done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        PostThreadMessageW(threadId_, kRunOnWindowThread, reinterpret_cast<WPARAM>(done),
                           reinterpret_cast<LPARAM>(&work));
        WaitForSingleObject(done, INFINITE);
        CloseHandle(done);
    }

    void setThreadId(DWORD id) { threadId_ = id; }
    void forgetCommandEnd() { ResetEvent(commandEnded_); }
    // When the command the keys started ended, or a negative time when it
    // was still running after `limitMs`.
    double waitCommandEnd(DWORD limitMs) {
        return WaitForSingleObject(commandEnded_, limitMs) == WAIT_OBJECT_0 ? endedAt_.load() : -1;
    }

    // The window in front with the keyboard, as after a click on it.
    void bringToFront() {
        call([this] {
            SetForegroundWindow(window_.hwnd());
            SetFocus(window_.hwnd());
        });
    }

private:
    MainWindow& window_;
    HACCEL accelerators_;
    DWORD threadId_ = 0;
    HANDLE commandEnded_ = nullptr;
    std::atomic<double> endedAt_{0};
};

HWND wait_for_dialog(DWORD limitMs) {
    const double end = now_ms() + limitMs;
    while (now_ms() < end) {
        HWND dialog = FindWindowW(kDialogClass, kDialogCaption);
        if (dialog != nullptr && IsWindowVisible(dialog))
            return dialog;
        Sleep(1);
    }
    return nullptr;
}

double engine_ms(const CompareSettings& settings, const std::string& left, const std::string& right) {
    std::vector<double> runs;
    for (int i = 0; i < kRounds; ++i) {
        ItemSelection pair(settings);
        pair.setPaths(left, right, left, right);
        QuietStatus status;
        const double start = now_ms();
        if (!pair.analyze(status))
            print(fmt::format("warning: the engine could not compare {} and {}: {}", left, right, pair.errorText()));
        runs.push_back(now_ms() - start);
    }
    return median(runs);
}

// Also read from the driver while a command runs: the flags are atomic and
// the table does not change its size meanwhile.
int32_t pending_rows(MainWindow& window) {
    int32_t pending = 0;
    for (const DiffRow& row : window.currentSelection().table().rows)
        if ((row.loadFlags() & RowFlags::ContentPending) != 0)
            ++pending;
    return pending;
}

void time_refresh(WindowThread& thread, MainWindow& window, const std::string& name, const std::string& left,
                  const std::string& right) {
    thread.call([&] { window.openPair(left, right); });
    std::vector<double> keyToEnd;
    for (int i = 0; i < kRounds; ++i) {
        thread.bringToFront();
        thread.forgetCommandEnd();
        const double start = now_ms();
        type_keys({VK_F5});
        const double end = thread.waitCommandEnd(kCommandLimitMs);
        if (end < 0) {
            print(fmt::format("warning: F5 on {} did not end", name));
            continue;
        }
        keyToEnd.push_back(end - start);
        Sleep(100);
    }
    const double engine = engine_ms(window.options().compare, left, right);
    print(fmt::format("f5 {} key_to_end_ms min {:.1f} median {:.1f} engine_ms {:.1f}", name, minimum(keyToEnd),
                      median(keyToEnd), engine));
}

void time_escape(WindowThread& thread, MainWindow& window, const std::string& left, const std::string& right) {
    const double listStart = now_ms();
    thread.call([&] { window.openPair(left, right); });
    print(fmt::format("trees first_compare_ms {:.0f}", now_ms() - listStart));
    std::vector<double> toClose;
    std::vector<double> toEnd;
    for (int i = 0; i < kRounds; ++i) {
        thread.bringToFront();
        thread.forgetCommandEnd();
        type_keys({VK_F5});
        HWND dialog = wait_for_dialog(kCommandLimitMs);
        if (dialog == nullptr) {
            print("warning: no dialog showed after F5 on the trees");
            thread.waitCommandEnd(kCommandLimitMs);
            continue;
        }
        Sleep(kEscapeAfterMs);
        const double start = now_ms();
        type_keys({VK_ESCAPE});
        while (IsWindow(dialog) && now_ms() - start < kCommandLimitMs)
            Sleep(1);
        toClose.push_back(now_ms() - start);
        const double end = thread.waitCommandEnd(kCommandLimitMs);
        if (end >= 0)
            toEnd.push_back(end - start);
        Sleep(200);
    }
    print(fmt::format("escape trees to_dialog_gone_ms min {:.1f} median {:.1f} to_command_end_ms median {:.1f}",
                      minimum(toClose), median(toClose), median(toEnd)));
    print(fmt::format("trees engine_ms {:.0f}", engine_ms(window.options().compare, left, right)));
}

int run_wait(WindowThread& thread, MainWindow& window, const std::filesystem::path& data) {
    time_refresh(thread, window, "text", windows_path(data / "small" / "left.txt"),
                 windows_path(data / "small" / "right.txt"));
    time_refresh(thread, window, "folder", windows_path(data / "smallfolder" / "left"),
                 windows_path(data / "smallfolder" / "right"));
    time_refresh(thread, window, "binary", windows_path(data / "smallbin" / "left.bin"),
                 windows_path(data / "smallbin" / "right.bin"));
    time_escape(thread, window, windows_path(data / "trees" / "left"), windows_path(data / "trees" / "right"));
    return 0;
}

struct PassTime {
    int32_t pairs = 0;
    double ms = 0;
    double perPairUs() const { return pairs > 0 ? ms * 1000.0 / pairs : 0; }
};

// The background pass that showing the compared trees starts, until the queue is idle.
PassTime background_pass(WindowThread& thread, MainWindow& window, const std::string& left, const std::string& right) {
    PassTime pass;
    double start = 0;
    thread.call([&] {
        window.openPair(left, right);
        start = now_ms();
        pass.pairs = pending_rows(window);
    });
    while (window.view()->queue().busy())
        Sleep(2);
    pass.ms = now_ms() - start;
    int32_t left_pending = 0;
    thread.call([&] { left_pending = pending_rows(window); });
    pass.pairs -= left_pending;
    return pass;
}

// The trees compared again with their background pass stopped at once, then Ctrl+B.
PassTime binary_command(WindowThread& thread, MainWindow& window) {
    PassTime pass;
    thread.call([&] {
        window.reloadPair(false);
        window.view()->resetHashing();
        pass.pairs = pending_rows(window);
    });
    thread.bringToFront();
    thread.forgetCommandEnd();
    const double start = now_ms();
    type_keys({VK_CONTROL, 'B'});
    double end = thread.waitCommandEnd(kBinaryLimitMs);
    if (end < 0) {
        // What it decided so far is its rate; then it is cancelled.
        pass.ms = now_ms() - start;
        pass.pairs -= pending_rows(window);
        print(fmt::format("ctrlb still running after {} ms ({} pairs decided): cancelled", kBinaryLimitMs, pass.pairs));
        type_keys({VK_ESCAPE});
        if (thread.waitCommandEnd(kCommandLimitMs) < 0) {
            print("ctrlb did not end after Escape");
            std::fflush(stdout);
            ExitProcess(1);
        }
        return pass;
    }
    pass.ms = end - start;
    int32_t left_pending = 0;
    thread.call([&] { left_pending = pending_rows(window); });
    pass.pairs -= left_pending;
    return pass;
}

int run_binary(WindowThread& thread, MainWindow& window, const std::filesystem::path& data) {
    const std::string left = windows_path(data / "trees" / "left");
    const std::string right = windows_path(data / "trees" / "right");
    PassTime background;
    PassTime command;
    for (int round = 0; round < kBinaryRounds; ++round) {
        const PassTime b = background_pass(thread, window, left, right);
        print(fmt::format("background pairs {} ms {:.0f} per_pair_us {:.1f}", b.pairs, b.ms, b.perPairUs()));
        if (round == 0 || b.perPairUs() < background.perPairUs())
            background = b;
        const PassTime c = binary_command(thread, window);
        print(fmt::format("ctrlb pairs {} ms {:.0f} per_pair_us {:.1f}", c.pairs, c.ms, c.perPairUs()));
        if (round == 0 || c.perPairUs() < command.perPairUs())
            command = c;
    }
    print(fmt::format("best background_per_pair_us {:.1f} ctrlb_per_pair_us {:.1f}", background.perPairUs(),
                      command.perPairUs()));
    print(fmt::format("binarycommand ratio {:.2f}", command.perPairUs() / background.perPairUs()));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || (std::string(argv[1]) != "wait" && std::string(argv[1]) != "binary")) {
        std::fprintf(stderr, "usage: window_commands_bench wait|binary <data> <settings folder>\n");
        return 2;
    }
    const std::string mode = argv[1];
    const std::filesystem::path data = str::to_utf16(argv[2]);
    const std::filesystem::path settings = str::to_utf16(argv[3]);
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    registerMainWindowClass(instance);
    NorvoOptions options([&] {
        SettingsFolders folders;
        folders.program = settings;
        return folders;
    });
    options.iniPath = (settings / L"corvanta.ini").string();
    options.storage.setPath(options.iniPath);
    MainWindow window(instance, SW_SHOWNORMAL, options);
    WindowThread thread(window, LoadAcceleratorsA(instance, "NORVO"));
    thread.setThreadId(GetCurrentThreadId());
    // The thread's queue exists before the driver posts to it.
    MSG peek;
    PeekMessageW(&peek, nullptr, 0, 0, PM_NOREMOVE);

    int result = 0;
    std::thread driver([&] {
        result = mode == "wait" ? run_wait(thread, window, data) : run_binary(thread, window, data);
        // Its end posts the quit that ends the loop.
        thread.call([&] { DestroyWindow(window.hwnd()); });
    });
    thread.run();
    driver.join();
    return result;
}
