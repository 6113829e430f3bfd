#!/usr/bin/env bash
# Times the hash micro-benchmark of the program (/benchmark --hashbench, under
# Wine) against one thread reading the same amount of memory (memread_bench,
# same toolchain and flags, under Wine), with `xxhsum -b` as the named
# reference. Prints each figure and, as its last line,
#   xxh3 ratio <XXH3-64 chunked GB/s / read GB/s>
# (chunked at 32 KiB, as files are hashed).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

readonly mebibytes=1024
readonly repeat=5
# xxhsum's benchmark: XXH3_64b is its algorithm 5 (0.8), over a 256 MiB block.
readonly xxhsum_algorithm=5
readonly xxhsum_block=256M

"$root/scripts/build.sh" --target corvanta memread_bench >&2
exe="$root/build/corvanta.exe"
memread="$root/build/bench/memread_bench.exe"

work=$(mktemp -d "${TMPDIR:-/tmp}/corvanta-hashbench.XXXXXX")
trap 'rm -rf "$work"' EXIT

export TZ=${TZ:-UTC}
source "$root/scripts/wine-env.sh"
wine_env_start "$root/build/wineprefix"
wine_env_warm_up

wine "$exe" /benchmark --hashbench --size "$mebibytes" --repeat "$repeat" --out "Z:$work/hash.csv" </dev/null \
  | tr -d '\r'
read_gbs=""
while read -r name value; do
  echo "memread $name $value"
  if [ "$name" = read ]; then read_gbs=$value; fi
done < <(wine "$memread" "$mebibytes" </dev/null | tr -d '\r' | grep -E '^(read|memcpy) ')

if command -v xxhsum >/dev/null; then
  echo "xxhsum reference:"
  xxhsum -b"$xxhsum_algorithm" -B"$xxhsum_block" 2>&1 | tr '\r' '\n' | grep -E 'XXH3' | tail -n 1
fi

python3 - "$work/hash.csv" "$read_gbs" <<'PY'
import csv
import sys

with open(sys.argv[1], newline="", encoding="utf-8") as f:
    rows = list(csv.DictReader(f))
xxh3 = next(row for row in rows if row["algorithm"] == "xxh3-64")
chunked = float(xxh3["chunk_gbs"])
read = float(sys.argv[2])
print("xxh3-64 chunked %.2f GB/s (block %s KB), one-thread read %.2f GB/s" % (chunked, xxh3["block_kb"], read))
print("xxh3 ratio %.2f" % (chunked / read))
PY
