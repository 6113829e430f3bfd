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
# Every job shows and closes its progress dialog. Without a window manager,
# Wine's X11 driver waits up to 2 s for one to take each captioned window it
# hides (its log says "wait_for_withdrawn_state ... wait timed out"), a wait
# no Windows desktop has: the bench's own program is run with its windows
# unmanaged, so the dialog still opens, pumps and closes without that wait.
wine reg add 'HKCU\Software\Wine\AppDefaults\printlayout_bench.exe\X11 Driver' \
  /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
wine "$exe" "Z:$data/unique/left.txt" "Z:$data/unique/right.txt" </dev/null | tr -d '\r'
