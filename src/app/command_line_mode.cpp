/*
 * Asks four probes in a fixed order whether the arguments request a console job and runs the job
 * picked; when none matches the answer is Window, which the caller has to handle itself.
 */
#include "app/command_line_mode.h"

#include "bench/bench_main.h"
#include "report/report_main.h"
#include "sync/sync_main.h"
#include "util/exit_codes.h"
#include "win/update_apply.h"

CommandLineMode choose_command_line_mode(int argc, char** argv) {
    if (update_apply::is_requested(argc, argv))
        return CommandLineMode::ApplyUpdate;
    if (bench::is_requested(argc, argv))
        return CommandLineMode::Benchmark;
    if (sync::is_requested(argc, argv))
        return CommandLineMode::Sync;
    if (report::is_requested(argc, argv))
        return CommandLineMode::Report;
    return CommandLineMode::Window;
}

int run_command_line_mode(CommandLineMode mode, int argc, char** argv) {
    switch (mode) {
    case CommandLineMode::ApplyUpdate: return update_apply::run();
    case CommandLineMode::Benchmark: return bench::run(argc, argv);
    case CommandLineMode::Sync: return sync::run();
    case CommandLineMode::Report: return report::run();
    // Window is no console job: it leaves the switch and yields Success without opening anything.
    case CommandLineMode::Window: break;
    }
    return exit_code::Success;
}
