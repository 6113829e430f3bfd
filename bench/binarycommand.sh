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
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

"$root/scripts/build.sh" --target window_commands_bench >&2
exe="$root/build/bench/window_commands_bench.exe"

data=${CORVANTA_BENCH_DATA:-${TMPDIR:-/tmp}/corvanta-bench/window}
mkdir -p "$data"
python3 "$root/bench/generate_window_inputs.py" "$data"

settings=$(mktemp -d "${TMPDIR:-/tmp}/corvanta-binarycommand.XXXXXX")
export TZ=${TZ:-UTC}
source "$root/scripts/wine-env.sh"
wine_env_start "$root/build/wineprefix"
xvfb_start
wine_env_extra_cleanup() { kill "$XVFB_PID" 2>/dev/null || true; rm -rf "$settings"; }
wine_env_warm_up
wine "$exe" binary "Z:$data" "Z:$settings" </dev/null | sed -u 's/\r$//'
