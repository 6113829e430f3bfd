#!/usr/bin/env bash
# Times 1,000,000 progress reports (each after hashing 4 KiB) under the
# progress dialog over a real main window against the silent status, under
# Wine on a virtual display. Its last line is
#   statuspoll ratio <seconds with the dialog / seconds with the silent status>
# for the dialog as shipped (skip counter and time gate); the line before it
# gives the ratio with the skip counter alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

"$root/scripts/build.sh" --target statuspoll_bench >&2
exe="$root/build/bench/statuspoll_bench.exe"

settings=$(mktemp -d "${TMPDIR:-/tmp}/corvanta-statuspoll.XXXXXX")
source "$root/scripts/wine-env.sh"
wine_env_start "$root/build/wineprefix"
xvfb_start
# The display and the settings folder go when Wine does.
wine_env_extra_cleanup() { kill "$XVFB_PID" 2>/dev/null || true; rm -rf "$settings"; }
wine_env_warm_up
wine "$exe" "Z:$settings" </dev/null | tr -d '\r'
