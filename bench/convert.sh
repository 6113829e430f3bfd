#!/usr/bin/env bash
# Times the converter engine (convert_bench under Wine) on a generated 1 GiB
# source, warm: a cache hit (one hash pass and a lookup) against `xxhsum -H3`
# on the same file in the same run; a miss whose converter writes 1 GiB to
# standard output into the cache (seconds and memory above idle); and pruning
# a cache folder of 100,000 files. Its last line is
#   convert ratio <hit seconds / xxhsum seconds>
# The source goes to $CORVANTA_BENCH_DATA (default ${TMPDIR:-/tmp}/corvanta-bench)/convert
# and is reused.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# Runs of each timing; the best counts.
readonly runs=3
readonly mebibytes=1024
readonly prune_files=100000
readonly prune_file_bytes=100
# A tenth of the files over the cap.
readonly prune_cap=$((prune_files * prune_file_bytes * 9 / 10))

"$root/scripts/build.sh" --target convert_bench conv_helper >&2
exe="$root/build/bench/convert_bench.exe"
helper="$root/build/tests/conv_helper.exe"

data=${CORVANTA_BENCH_DATA:-${TMPDIR:-/tmp}/corvanta-bench}/convert
mkdir -p "$data"
if [ ! -f "$data/source" ]; then
  head -c $((mebibytes * 1024 * 1024)) /dev/urandom > "$data/source.part"
  mv "$data/source.part" "$data/source"
fi
# A cache folder of small files, oldest first by name.
rm -rf "$data/prune"
python3 - "$data/prune" "$prune_files" "$prune_file_bytes" <<'PY'
import os, sys
folder, count, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
os.makedirs(folder)
base = 1_600_000_000
for i in range(count):
    path = os.path.join(folder, "%016X_%016X.txt" % (i, i))
    with open(path, "wb") as f:
        f.write(b"x" * size)
    os.utime(path, (base + i, base + i))
PY
cat "$data/source" >/dev/null

export TZ=${TZ:-UTC}
source "$root/scripts/wine-env.sh"
wine_env_start "$root/build/wineprefix"
wine_env_warm_up

best_xxhsum() {
  local best="" start end seconds i
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s.%N)
    xxhsum -H3 "$1" >/dev/null
    end=$(date +%s.%N)
    seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
    if [ -z "$best" ] || awk -v a="$seconds" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$seconds; fi
  done
  echo "$best"
}

out=$(wine "$exe" "Z:$data/source" "Z:$data" "Z:$helper" "Z:$data/prune" "$prune_cap" "$runs" </dev/null | tr -d '\r')
echo "$out"
hit=$(awk '/^convert hit / { print $4 }' <<<"$out")
xxh=$(best_xxhsum "$data/source")
echo "xxhsum_seconds $xxh"
rm -rf "$data/prune" "$data/convcache"
awk -v a="$hit" -v b="$xxh" 'BEGIN { printf "convert ratio %.2f\n", a / b }'
