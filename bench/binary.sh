#!/usr/bin/env bash
# Times the byte comparison of binary_bench (under Wine) against `cmp` on two
# identical 1 GiB random files and on a copy that differs in its last byte,
# after reading each file once untimed. Prints both times of each pair and,
# as its last line,
#   binary ratio <comparison seconds / cmp seconds, identical pair>
# The files go to $CORVANTA_BENCH_DATA (default ${TMPDIR:-/tmp}/corvanta-bench)/binary
# and are reused.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# Runs of each timing; the best counts.
readonly runs=3
readonly mebibytes=1024

"$root/scripts/build.sh" --target binary_bench >&2
exe="$root/build/bench/binary_bench.exe"

data=${CORVANTA_BENCH_DATA:-${TMPDIR:-/tmp}/corvanta-bench}/binary
mkdir -p "$data"
if [ ! -f "$data/last" ]; then
  head -c $((mebibytes * 1024 * 1024)) /dev/urandom > "$data/left.part"
  cp "$data/left.part" "$data/right.part"
  cp "$data/left.part" "$data/last.part"
  # The last byte flipped.
  python3 - "$data/last.part" <<'PY'
import sys
with open(sys.argv[1], "r+b") as f:
    f.seek(-1, 2)
    byte = f.read(1)[0]
    f.seek(-1, 2)
    f.write(bytes([byte ^ 0xFF]))
PY
  mv "$data/left.part" "$data/left"
  mv "$data/right.part" "$data/right"
  mv "$data/last.part" "$data/last"
fi
cat "$data/left" "$data/right" "$data/last" >/dev/null

export TZ=${TZ:-UTC}
source "$root/scripts/wine-env.sh"
wine_env_start "$root/build/wineprefix"
wine_env_warm_up

best_cmp() {
  local best="" start end seconds i
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s.%N)
    cmp "$1" "$2" >/dev/null || true
    end=$(date +%s.%N)
    seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
    if [ -z "$best" ] || awk -v a="$seconds" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$seconds; fi
  done
  echo "$best"
}

declare -A ours theirs
for pair in right last; do
  out=$(wine "$exe" "Z:$data/left" "Z:$data/$pair" "$runs" </dev/null | tr -d '\r')
  ours[$pair]=$(awk '/^binary / { for (i = 1; i < NF; i++) if ($i == "seconds") print $(i + 1) }' <<<"$out")
  theirs[$pair]=$(best_cmp "$data/left" "$data/$pair")
  echo "pair left/$pair"
  echo "$out"
  echo "cmp_seconds ${theirs[$pair]}"
done
awk -v a="${ours[right]}" -v b="${theirs[right]}" 'BEGIN { printf "binary ratio %.2f\n", a / b }'
