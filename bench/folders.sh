#!/usr/bin/env bash
# Times the folder comparison of folders_bench (under Wine) against
# `rsync -an --delete` on generated trees and prints, as its last line,
#   folders ratio <scan + match + table seconds / rsync seconds on the main case>
# The main case is 100,000 files per side in 1,000 folders: 1% sizes and 1%
# times changed, 0.5% each only left, only right, moved and renamed. Its counts
# are checked against what `rsync -ani --delete` itemises, compared with times
# and without case folding or renames ("counts agree with rsync"). The other
# cases must stay within 3 times the main case's time per entry.
# The trees go to $CORVANTA_BENCH_DATA (default ${TMPDIR:-/tmp}/corvanta-bench)/folders
# and are reused while the generator is unchanged.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# Warm runs kept: the best of this many.
readonly warm_runs=3
# Time per entry of an extra case, at most this many times the main case's.
readonly per_entry_limit=3

if ! command -v rsync >/dev/null; then
  apt-get install -y rsync >&2
fi

"$root/scripts/build.sh" --target folders_bench >&2
exe="$root/build/bench/folders_bench.exe"

data=${CORVANTA_BENCH_DATA:-${TMPDIR:-/tmp}/corvanta-bench}/folders
mkdir -p "$data"
python3 "$root/bench/generate_folder_inputs.py" "$data"

export TZ=${TZ:-UTC}
source "$root/scripts/wine-env.sh"
wine_env_start "$root/build/wineprefix"
wine_env_warm_up

# run_bench CASE [OPTIONS...]: the benchmark's output lines.
run_bench() {
  local name=$1
  shift
  wine "$exe" "$name" "Z:$data/$name/left" "Z:$data/$name/right" "$@" </dev/null | tr -d '\r'
}

# field LINE KEY: the value after KEY on a "case" line.
field() { awk -v key="$2" '{ for (i = 1; i < NF; i++) if ($i == key) { print $(i + 1); exit } }' <<<"$1"; }
quick_seconds() { awk -v a="$(field "$1" scan)" -v b="$(field "$1" match)" -v c="$(field "$1" table)" \
  'BEGIN { printf "%.3f\n", a + b + c }'; }

# best_case CASE RUNS [OPTIONS...]: the case line of the run with the fastest
# quick compare (scan, match, table), and every other line of that run.
best_case() {
  local name=$1 runs=$2 out line best="" best_out="" seconds i
  shift 2
  for ((i = 0; i < runs; i++)); do
    out=$(run_bench "$name" "$@")
    line=$(grep '^case ' <<<"$out")
    seconds=$(quick_seconds "$line")
    if [ -z "$best" ] || awk -v a="$seconds" -v b="$best" 'BEGIN { exit !(a < b) }'; then
      best=$seconds
      best_out=$out
    fi
  done
  echo "$best_out"
}

rsync_seconds() {
  local start end
  start=$(date +%s%N)
  rsync -an --delete "$data/$1/left/" "$data/$1/right/" >/dev/null
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.3f\n", ns / 1e9 }'
}
min_of() { tr ' ' '\n' | awk 'NF && (m == "" || $1 < m) { m = $1 } END { print m }'; }

# The first pass warms the page cache for both programs.
run_bench main >/dev/null
rsync -an --delete "$data/main/left/" "$data/main/right/" >/dev/null

main_out=$(best_case main "$warm_runs" --sweep)
echo "$main_out"
main_line=$(grep '^case ' <<<"$main_out")
main_quick=$(quick_seconds "$main_line")
main_rows=$(field "$main_line" rows)

runs=""
for ((i = 0; i < warm_runs; i++)); do
  runs+="$(rsync_seconds main) "
done
rsync_best=$(min_of <<<"$runs")
echo "rsync ${rsync_best} runs ${runs% }"

# The oracle: what rsync would transfer or delete, file by file.
plain_line=$(run_bench main --plain | grep '^case ')
echo "plain: $plain_line"
itemised=$(rsync -ani --delete "$data/main/left/" "$data/main/right/")
rsync_left_only=$(grep -c '^>f+++++++++' <<<"$itemised" || true)
rsync_different=$(grep '^>f' <<<"$itemised" | grep -vc '^>f+++++++++' || true)
rsync_right_only=$(grep '^\*deleting ' <<<"$itemised" | grep -vc '/$' || true)
echo "rsync itemised left_only $rsync_left_only right_only $rsync_right_only different $rsync_different"
if [ "$(field "$plain_line" left_only)" = "$rsync_left_only" ] &&
  [ "$(field "$plain_line" right_only)" = "$rsync_right_only" ] &&
  [ "$(field "$plain_line" different)" = "$rsync_different" ]; then
  echo "counts agree with rsync"
else
  echo "counts differ from rsync" >&2
  exit 1
fi

echo
over=0
for name in one_folder renamed_in_each unrelated moved_projects nested; do
  out=$(best_case "$name" 1)
  line=$(grep '^case ' <<<"$out")
  factor=$(awk -v s="$(quick_seconds "$line")" -v n="$(field "$line" rows)" -v ms="$main_quick" -v mn="$main_rows" \
    'BEGIN { printf "%.2f\n", (s / (n > 0 ? n : 1)) / (ms / mn) }')
  echo "$line per_entry_factor $factor"
  if awk -v f="$factor" -v l="$per_entry_limit" 'BEGIN { exit !(f > l) }'; then
    echo "  $name is over ${per_entry_limit}x the main case's time per entry" >&2
    over=1
  fi
done
echo

awk -v q="$main_quick" -v r="$rsync_best" 'BEGIN { printf "folders ratio %.2f\n", q / r }'
exit "$over"
