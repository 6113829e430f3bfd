#!/usr/bin/env bash
# Times Copy, Find and Paste of copypaste_bench (under Wine, on a virtual
# display for the clipboard) on the 1,000,000-line pair of the text benchmark
# (1% changed), against GNU `diff -y -W 200` of the same files, and prints,
# as its last line,
#   copypaste ratio <Copy seconds / diff -y seconds>
# where Copy is building the side-by-side text of every row plus putting it
# on the clipboard (a text this large is promised, and handed over when first
# read: that read is printed as phase first_paste_read). Before it: every
# phase of the run, the paste times of 100,000, 200,000 and 400,000 lines over
# one row, and the diff time (best of 3).
# The inputs are those of bench/textdiff.sh, in $CORVANTA_BENCH_DATA (default
# ${TMPDIR:-/tmp}/corvanta-bench/textdiff), written once.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

"$root/scripts/build.sh" --target copypaste_bench >&2
exe="$root/build/bench/copypaste_bench.exe"

data=${CORVANTA_BENCH_DATA:-${TMPDIR:-/tmp}/corvanta-bench/textdiff}
mkdir -p "$data"
python3 "$root/bench/generate_text_inputs.py" "$data"
left="$data/unique/left.txt"
right="$data/unique/right.txt"

export TZ=${TZ:-UTC}
source "$root/scripts/wine-env.sh"
wine_env_start "$root/build/wineprefix"
xvfb_start
wine_env_warm_up

out=$(wine "$exe" "Z:$left" "Z:$right" </dev/null | tr -d '\r')
echo "$out"
phase() { awk -v phase="$1" '$1 == "phase" && $2 == phase { print $3 }' <<<"$out"; }
copy_text=$(phase copy_text)
copy_clipboard=$(phase copy_clipboard)
if [ -z "$copy_text" ] || [ -z "$copy_clipboard" ]; then
  echo "copypaste_bench printed no copy phases" >&2
  exit 1
fi

best=""
for ((i = 0; i < 3; i++)); do
  start=$(date +%s%N)
  diff -y -W 200 "$left" "$right" >/dev/null || true
  end=$(date +%s%N)
  seconds=$(awk -v ns=$((end - start)) 'BEGIN { printf "%.4f\n", ns / 1e9 }')
  if [ -z "$best" ] || awk -v a="$seconds" -v b="$best" 'BEGIN { exit !(a < b) }'; then
    best=$seconds
  fi
done
echo "diff_y seconds $best"
awk -v t="$copy_text" -v c="$copy_clipboard" -v d="$best" \
  'BEGIN { printf "copy seconds %.4f\ncopypaste ratio %.2f\n", t + c, (t + c) / d }'
