// Times a loop that reports progress once per item under the progress dialog
// over a real main window, against the same loop under the silent status:
// 1,000,000 items, each hashing 4 KiB with XXH3. The dialog runs twice, once
// pumping whenever its skip counter lets it and once with its time gate.
// The loop alone is timed; opening and closing the dialog are printed apart.
//   statuspoll_bench <settings folder>
#include <windows.h>
#include <commctrl.h>

#include <xxhash.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "bench_support.h"
#include "dlg/status_dialog.h"
#include "app/main_window/main_window.h"
#include "settings/norvo_options.h"
#include "util/status_io.h"

namespace {

constexpr int kItems = 1'000'000;
constexpr size_t kItemBytes = 4096;
constexpr int kRounds = 3;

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
    // Showing (with its first paint) and removing the dialog, its thread and window made and
    // ended: kept apart from the loop.
    double openAndCloseSeconds = 0;
    uint64_t passes = 0;
    uint64_t sum = 0;
};

DialogRun run_with_dialog(MainWindow& window, ULONGLONG pumpIntervalMs) {
    bench_tools::Stopwatch clock;
    DialogRun run;
    {
        StatusDialog status(window.statusOwner(), 1);
        status.pumpIntervalMs = pumpIntervalMs;
        // Its first paint, as every operation's dialog has it once.
        status.poll();
        run.openAndCloseSeconds = clock.lap();
        run.sum = run_items(status);
        run.seconds = clock.lap();
        run.passes = status.queuePasses - 1;
    }
    run.openAndCloseSeconds += clock.lap();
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

    // Each variant runs kRounds times in turn and keeps its best time: the
    // machine is shared, and the first run also warms the caches.
    double silent = 0;
    DialogRun cadence;
    DialogRun gated;
    uint64_t silentSum = 0;
    for (int round = 0; round < kRounds; ++round) {
        bench_tools::Stopwatch clock;
        silentSum = run_items(NullStatusIO::instance());
        const double seconds = clock.lap();
        silent = round == 0 ? seconds : std::min(silent, seconds);
        const DialogRun cadenceRun = run_with_dialog(window, 0);
        if (round == 0 || cadenceRun.seconds < cadence.seconds)
            cadence = cadenceRun;
        const DialogRun gatedRun = run_with_dialog(window, StatusDialog::kPumpIntervalMs);
        if (round == 0 || gatedRun.seconds < gated.seconds)
            gated = gatedRun;
    }
    if (cadence.sum != silentSum || gated.sum != silentSum)
        std::printf("warning: a run stopped early\n");

    std::printf("items %d of %zu bytes, best of %d runs each\n", kItems, kItemBytes, kRounds);
    std::printf("silent status %.3f s\n", silent);
    std::printf("dialog, skip counter alone %.3f s, %llu queue passes\n", cadence.seconds,
                static_cast<unsigned long long>(cadence.passes));
    std::printf("dialog, skip counter and %llu ms gate %.3f s, %llu queue passes\n",
                static_cast<unsigned long long>(StatusDialog::kPumpIntervalMs), gated.seconds,
                static_cast<unsigned long long>(gated.passes));
    std::printf("opening and closing the dialog (not in the loop times) %.3f s and %.3f s\n",
                cadence.openAndCloseSeconds, gated.openAndCloseSeconds);
    std::printf("statuspoll ratio without gate %.2f\n", cadence.seconds / silent);
    std::printf("statuspoll ratio %.2f\n", gated.seconds / silent);
    std::fflush(stdout);

    DestroyWindow(window.hwnd());
    MSG message{};
    while (GetMessageA(&message, nullptr, 0, 0) > 0)
        DispatchMessageA(&message);
    return 0;
}
