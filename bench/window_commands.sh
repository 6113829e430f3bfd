#!/usr/bin/env bash
# Runs window_commands_bench under Wine on a virtual display without a window
# manager (as ./run.sh there) in the mode given: `wait` (bench/windowwait.sh)
# or `binary` (bench/binarycommand.sh), on the inputs written once into
# $CORVANTA_BENCH_DATA (default ${TMPDIR:-/tmp}/corvanta-bench/window).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mode=$1

"$root/scripts/build.sh" --target window_commands_bench >&2
exe="$root/build/bench/window_commands_bench.exe"

data=${CORVANTA_BENCH_DATA:-${TMPDIR:-/tmp}/corvanta-bench/window}
mkdir -p "$data"
python3 "$root/bench/generate_window_inputs.py" "$data"

settings=$(mktemp -d "${TMPDIR:-/tmp}/corvanta-window-commands.XXXXXX")
export TZ=${TZ:-UTC}
source "$root/scripts/wine-env.sh"
wine_env_start "$root/build/wineprefix"
xvfb_start
wine_env_extra_cleanup() { kill "$XVFB_PID" 2>/dev/null || true; rm -rf "$settings"; }
wine_env_warm_up
wine "$exe" "$mode" "Z:$data" "Z:$settings" </dev/null | sed -u 's/\r$//'
