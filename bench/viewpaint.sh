#!/usr/bin/env bash
# Times the comparison view (viewpaint_bench, under Wine on a virtual display)
# showing the unique 1,000,000-line pair of the text benchmark (1% changed) in
# a 1280 x 1000 main window: full repaints at the top, middle and end with
# matching areas shown and hidden, line down, page down, the thumb to 90%,
# next difference and Ctrl+End with their repaints, matching areas hidden at
# the bottom (the page filled again and repainted), a screen whose every row
# carries a hashing band, and first paints of screens of 10 KB, 100 KB and
# 1 MB changed lines (which should grow about linearly). The peer draws the
# same screen with one ExtTextOutW per visible line per pane into a buffer.
# The scroll bar, drawn once scrolls pause, is timed apart (bar-redraw).
# Prints each figure, "viewpaint worst-ms <x>" and, last,
#   viewpaint ratio <worst full repaint / peer>
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

"$root/scripts/build.sh" --target viewpaint_bench >&2
exe="$root/build/bench/viewpaint_bench.exe"

data=${CORVANTA_BENCH_DATA:-${TMPDIR:-/tmp}/corvanta-bench/textdiff}
mkdir -p "$data"
python3 "$root/bench/generate_text_inputs.py" "$data"

# Screens of long lines, each changed near its end: 40 lines per side.
long="$data/viewpaint"
mkdir -p "$long"
for size in 10k:10240 100k:102400 1m:1048576; do
  name=${size%%:*} bytes=${size##*:}
  if [ ! -s "$long/$name-right.txt" ]; then
    python3 - "$long/$name-left.txt" "$long/$name-right.txt" "$bytes" <<'PY'
import sys
left, right, size = sys.argv[1], sys.argv[2], int(sys.argv[3])
with open(left, "w", newline="\r\n") as l, open(right, "w", newline="\r\n") as r:
    for i in range(40):
        words = " ".join("w%d_%d" % (i, k) for k in range(size // 8))[:size]
        l.write(words + "\n")
        r.write(words[: size - 20] + "CHANGED" + words[size - 13 :] + "\n")
PY
  fi
done

export TZ=${TZ:-UTC}
source "$root/scripts/wine-env.sh"
wine_env_start "$root/build/wineprefix"
xvfb_start
wine_env_warm_up

wine "$exe" "Z:$data/unique/left.txt" "Z:$data/unique/right.txt" \
  "Z:$long/10k-left.txt" "Z:$long/10k-right.txt" \
  "Z:$long/100k-left.txt" "Z:$long/100k-right.txt" \
  "Z:$long/1m-left.txt" "Z:$long/1m-right.txt" </dev/null | tr -d '\r'
