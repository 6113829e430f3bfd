#pragma once
// Which console mode, if any, this process runs: decided on the raw
// arguments before any window exists.

enum class CommandLineMode { Window, ApplyUpdate, Benchmark, Sync, Report };

// "/apply-update" anywhere wins, then the benchmark, sync and report probes in turn.
CommandLineMode choose_command_line_mode(int argc, char** argv);

// Runs a console mode to its end and returns the process exit code.
int run_command_line_mode(CommandLineMode mode, int argc, char** argv);
