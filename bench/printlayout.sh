#!/usr/bin/env bash
# Times the print layout (printlayout_bench, under Wine on a virtual display)
# of the unique 1,000,000-line pair of the text benchmark (1% changed) on an
# A4 300-dpi page held in a bitmap: counting pages with matching areas shown
# and hidden, rendering pages 1-50, and the first page of ranges at 10%, 50%
# and 100% with the walk to it. The peer draws the same 50 pages with one
# ExtTextOutW per line per side into the same bitmap. Its last line is
#   printlayout ratio <our 50 pages / peer 50 pages>
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

"$root/scripts/build.sh" --target printlayout_bench >&2
exe="$root/build/bench/printlayout_bench.exe"

data=${CORVANTA_BENCH_DATA:-${TMPDIR:-/tmp}/corvanta-bench/textdiff}
mkdir -p "$data"
python3 "$root/bench/generate_text_inputs.py" "$data"

export TZ=${TZ:-UTC}
source "$root/scripts/wine-env.sh"
wine_env_start "$root/build/wineprefix"
xvfb_start
wine_env_warm_up
wine "$exe" "Z:$data/unique/left.txt" "Z:$data/unique/right.txt" </dev/null | tr -d '\r'
