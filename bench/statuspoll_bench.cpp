// Times a loop that reports progress once per item under the progress dialog
// over a real main window, against the same loop under the silent status:
// 1,000,000 items, each hashing 4 KiB with XXH3. The dialog runs twice, once
// pumping whenever its skip counter lets it and once with its time gate.
//   statuspoll_bench <settings folder>
#include <windows.h>
#include <commctrl.h>

#include <xxhash.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "bench_support.h"
#include "dlg/status_dialog.h"
#include "main_window.h"
#include "norvo_options.h"
#include "util/status_io.h"

namespace {

constexpr int kItems = 1'000'000;
constexpr size_t kItemBytes = 4096;

// The loop under test; the sum keeps the hashing from being optimised away.
uint64_t run_items(StatusIO& status) {
    std::vector<unsigned char> block(kItemBytes);
    uint64_t sum = 0;
    status.setStep("hashing");
    for (int i = 0; i < kItems; ++i) {
        block[static_cast<size_t>(i) % kItemBytes] = static_cast<unsigned char>(i);
        sum += XXH3_64bits(block.data(), block.size());
        if (status.progress(kItems, i + 1))
            break;
    }
    return sum;
}

struct DialogRun {
    double seconds = 0;
    uint64_t passes = 0;
    uint64_t sum = 0;
};

DialogRun run_with_dialog(MainWindow& window, ULONGLONG pumpIntervalMs) {
    bench_tools::Stopwatch clock;
    DialogRun run;
    {
        StatusDialog status(window, 1);
        status.pumpIntervalMs = pumpIntervalMs;
        run.sum = run_items(status);
        run.passes = status.queuePasses;
    }
    run.seconds = clock.lap();
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: statuspoll_bench <settings folder>\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    registerMainWindowClass(GetModuleHandleW(nullptr));
    NorvoOptions options([&] {
        SettingsFolders folders;
        folders.program = folder;
        return folders;
    });
    options.iniPath = (folder / L"corvanta.ini").string();
    options.storage.setPath(options.iniPath);
    MainWindow window(GetModuleHandleW(nullptr), SW_SHOWNORMAL, options);

    bench_tools::Stopwatch clock;
    const uint64_t silentSum = run_items(NullStatusIO::instance());
    const double silent = clock.lap();
    const DialogRun cadence = run_with_dialog(window, 0);
    const DialogRun gated = run_with_dialog(window, StatusDialog::kPumpIntervalMs);
    if (cadence.sum != silentSum || gated.sum != silentSum)
        std::printf("warning: a run stopped early\n");

    std::printf("items %d of %zu bytes\n", kItems, kItemBytes);
    std::printf("silent status %.3f s\n", silent);
    std::printf("dialog, skip counter alone %.3f s, %llu queue passes\n", cadence.seconds,
                static_cast<unsigned long long>(cadence.passes));
    std::printf("dialog, skip counter and %llu ms gate %.3f s, %llu queue passes\n",
                static_cast<unsigned long long>(StatusDialog::kPumpIntervalMs), gated.seconds,
                static_cast<unsigned long long>(gated.passes));
    std::printf("statuspoll ratio without gate %.2f\n", cadence.seconds / silent);
    std::printf("statuspoll ratio %.2f\n", gated.seconds / silent);
    std::fflush(stdout);

    DestroyWindow(window.hwnd());
    MSG message{};
    while (GetMessageA(&message, nullptr, 0, 0) > 0)
        DispatchMessageA(&message);
    return 0;
}
