#!/usr/bin/env bash
# Types F5 into a real main window (window_commands_bench, under Wine on a
# virtual display without a window manager, as ./run.sh there) on a 2 KB text
# pair, a folder of such pairs and a 2 KB binary pair, and prints the time
# from the key to the end of the command beside the engine's own comparison
# of the pair; then F5 on two trees of 30,000 files and Escape 150 ms after
# "Please Wait..." shows, and the time from Escape to the dialog's window
# being gone. Its last lines are
#   f5 <pair> key_to_end_ms min <ms> median <ms> engine_ms <ms>   (per pair)
#   escape trees to_dialog_gone_ms min <ms> median <ms> to_command_end_ms median <ms>
#   trees engine_ms <ms>
# The inputs are written once into $CORVANTA_BENCH_DATA (default
# ${TMPDIR:-/tmp}/corvanta-bench/window).
exec "$(dirname "$0")/window_commands.sh" wait
