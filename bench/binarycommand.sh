#!/usr/bin/env bash
# Times Binary Comparison (Ctrl+B typed into a real main window,
# window_commands_bench under Wine on a virtual display) against the
# background content pass on two trees of 30,000 small files whose pairs
# agree in size and time (1% differ in content), no hash cache. Each round
# compares the trees and lets the background pass decide every pair, then
# compares them again, stops that pass at once and types Ctrl+B (cancelled
# with Escape after 30 s, counting the pairs it decided). Its last line is
#   binarycommand ratio <Ctrl+B time per pair / background time per pair>
# (best of two rounds each). The inputs are those of bench/windowwait.sh.
exec "$(dirname "$0")/window_commands.sh" binary
