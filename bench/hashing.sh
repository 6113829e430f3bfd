#!/usr/bin/env bash
# Times the background hashing of a folder comparison (hashing_bench under
# Wine: the pair analysed, one content pass on a queue with the hash cache,
# until idle) against `xxhsum -H3` over the same files, and prints, as its last
# line,
#   hashing ratio <cold scan + content pass seconds / cold xxhsum seconds>
# Runs, each printed as
#   run <name> equal <n> different <n> content_bytes_read <n> hits <n>
#       misses <n> threads <n> quick <s> seconds <s>
# cold: page cache dropped, new empty cache file; warm: the same cache again
# (no content read, 2 hits per pair); stale: every right file rewritten with
# other bytes of the same length and its time put back (the cache is trusted:
# the same counts as warm), put back afterwards.
# The trees (50,000 files per side, or HASHING_FILES_PER_SIDE) go once to
# $CORVANTA_BENCH_DATA (default ${TMPDIR:-/tmp}/corvanta-bench)/hashing.
# Dropping the page cache needs root; without that right the script stops.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# The peer's parallelism and batch, as a user would run it.
readonly peer_jobs=8
readonly peer_batch=1000
# The warm run, at most this many times its quick compare.
readonly warm_limit=2

drop_page_cache() {
  sync
  if ! { echo 3 >/proc/sys/vm/drop_caches; } 2>/dev/null; then
    echo "hashing: cannot drop the page cache (run as root): cold runs cannot be measured" >&2
    exit 1
  fi
}
drop_page_cache

if ! command -v xxhsum >/dev/null; then
  apt-get install -y xxhash >&2
fi

"$root/scripts/build.sh" --target hashing_bench >&2
exe="$root/build/bench/hashing_bench.exe"

data=${CORVANTA_BENCH_DATA:-${TMPDIR:-/tmp}/corvanta-bench}/hashing
mkdir -p "$data/cache"
python3 "$root/bench/generate_hashing_inputs.py" generate "$data" "${HASHING_FILES_PER_SIDE:-50000}"

export TZ=${TZ:-UTC}
source "$root/scripts/wine-env.sh"
wine_env_start "$root/build/wineprefix"
wine_env_warm_up

cache="$data/cache/hashcache.db"
run_bench() {
  wine "$exe" "$1" "Z:$data/left" "Z:$data/right" --cache "Z:$cache" </dev/null | tr -d '\r'
}
field() { awk -v key="$2" '{ for (i = 1; i < NF; i++) if ($i == key) { print $(i + 1); exit } }' <<<"$1"; }
seconds_since() { awk -v ns=$(($(date +%s%N) - $1)) 'BEGIN { printf "%.3f\n", ns / 1e9 }'; }

rm -f "$cache" "$cache-wal" "$cache-shm"
drop_page_cache
# Wine itself comes back from disk before the clock starts.
wine_env_warm_up
cold_out=$(run_bench cold)
echo "$cold_out"
warm_out=$(run_bench warm)
echo "$warm_out"

trap 'python3 "$root/bench/generate_hashing_inputs.py" restore "$data"; wineserver -k >/dev/null 2>&1 || true' EXIT
python3 "$root/bench/generate_hashing_inputs.py" stale "$data"
stale_out=$(run_bench stale)
echo "$stale_out"
python3 "$root/bench/generate_hashing_inputs.py" restore "$data"
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

peer() {
  local start
  start=$(date +%s%N)
  (cd "$data" && find left right -type f -print0 | xargs -0 -P"$peer_jobs" -n "$peer_batch" xxhsum -H3 >/dev/null)
  seconds_since "$start"
}
drop_page_cache
xxhsum_cold=$(peer)
xxhsum_warm=$(peer)
echo "xxhsum cold $xxhsum_cold warm $xxhsum_warm"

cold=$(grep '^run ' <<<"$cold_out")
warm=$(grep '^run ' <<<"$warm_out")
stale=$(grep '^run ' <<<"$stale_out")
pairs=$(($(field "$warm" equal) + $(field "$warm" different)))
failed=0
if [ "$(field "$warm" content_bytes_read)" = 0 ] && [ "$(field "$warm" hits)" = $((2 * pairs)) ]; then
  echo "warm read nothing, 2 hits per pair"
else
  echo "warm run read content or missed the cache" >&2
  failed=1
fi
counts() { for key in equal different content_bytes_read hits misses; do echo -n "$(field "$1" "$key") "; done; }
if [ "$(counts "$warm")" = "$(counts "$stale")" ]; then
  echo "stale equals warm"
else
  echo "stale run differs from warm" >&2
  failed=1
fi
awk -v s="$(field "$warm" seconds)" -v q="$(field "$warm" quick)" -v l="$warm_limit" \
  'BEGIN { printf "warm %.3f s over its quick compare %.3f s: %.2f (at most %d)\n", s, q, s / q, l }'
awk -v c="$(field "$cold" seconds)" -v x="$xxhsum_cold" 'BEGIN { printf "hashing ratio %.2f\n", c / x }'
exit "$failed"
