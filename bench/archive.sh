#!/usr/bin/env bash
# Times the listing of an archive side (archive_bench under Wine: every
# member hashed) against `bsdtar -tf` on generated tar.gz archives of 100,000
# and 200,000 random members of 100 to 1,500 bytes, 100 per folder, and the
# opening of the member in the middle of the listing. Prints the times, the
# entry counts, the peak memory, the 200k/100k growth and, as its last line,
#   archive ratio <listing seconds / bsdtar -tf seconds, 100,000 members>
# The archives go to $CORVANTA_BENCH_DATA (default ${TMPDIR:-/tmp}/corvanta-bench)/archive
# and are reused.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# Runs of each timing; the best counts.
readonly runs=3
readonly sizes=(100000 200000)

"$root/scripts/build.sh" --target archive_bench >&2
exe="$root/build/bench/archive_bench.exe"

data=${CORVANTA_BENCH_DATA:-${TMPDIR:-/tmp}/corvanta-bench}/archive
mkdir -p "$data"
for members in "${sizes[@]}"; do
  archive="$data/members-$members.tar.gz"
  [ -f "$archive" ] && continue
  tree=$(mktemp -d "$data/tree.XXXXXX")
  python3 - "$tree" "$members" <<'PY'
import os, random, sys
base, members = sys.argv[1], int(sys.argv[2])
rng = random.Random(members)
for n in range(members):
    folder = os.path.join(base, f"d{n // 100:05d}")
    if n % 100 == 0:
        os.makedirs(folder)
    with open(os.path.join(folder, f"m{n:06d}.bin"), "wb") as out:
        out.write(rng.randbytes(rng.randint(100, 1500)))
PY
  (cd "$tree" && bsdtar -czf "$archive.part" .)
  mv "$archive.part" "$archive"
  rm -rf "$tree"
done

export TZ=${TZ:-UTC}
source "$root/scripts/wine-env.sh"
wine_env_start "$root/build/wineprefix"
wine_env_warm_up

# best_of COMMAND...: the least wall seconds of $runs runs.
best_bsdtar() {
  local best="" start end seconds i
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s.%N)
    bsdtar -tf "$1" >/dev/null
    end=$(date +%s.%N)
    seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
    if [ -z "$best" ] || awk -v a="$seconds" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$seconds; fi
  done
  echo "$best"
}

declare -A listing bsdtar_seconds
for members in "${sizes[@]}"; do
  archive="$data/members-$members.tar.gz"
  best="" best_out=""
  for ((i = 0; i < runs; i++)); do
    out=$(wine "$exe" "Z:$archive" "Z:$data/extracted.bin" </dev/null | tr -d '\r')
    seconds=$(awk '/^archive / { for (i = 1; i < NF; i++) if ($i == "seconds") print $(i + 1) }' <<<"$out")
    if [ -z "$best" ] || awk -v a="$seconds" -v b="$best" 'BEGIN { exit !(a < b) }'; then
      best=$seconds
      best_out=$out
    fi
  done
  listing[$members]=$best
  bsdtar_seconds[$members]=$(best_bsdtar "$archive")
  echo "members $members"
  echo "$best_out"
  echo "bsdtar_tf_seconds ${bsdtar_seconds[$members]} entries $(bsdtar -tf "$archive" | wc -l)"
done
rm -f "$data/extracted.bin"
awk -v a="${listing[200000]}" -v b="${listing[100000]}" 'BEGIN { printf "growth 200k/100k %.2f\n", a / b }'
awk -v a="${listing[100000]}" -v b="${bsdtar_seconds[100000]}" 'BEGIN { printf "archive ratio %.2f\n", a / b }'
