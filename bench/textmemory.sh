#!/usr/bin/env bash
# Measures the peak memory and the time of the Wine process running
#   corvanta.exe /report LEFT RIGHT --format text --out FILE
# on text pairs at the line limits, beside GNU diff on the same pair, and how
# many lines each matches on a pair without unique lines. Per case it prints
#   case <name> seconds <s> peak_mb <MB> exit <code> lines <the run's count line>
#   diff <name> seconds <s> peak_mb <MB>
# then one line per memory goal,
#   goal <name> peak_mb <MB> limit_mb <MB> ok|over
# the matched lines of the random pair,
#   matched <name> ours <lines> diff <lines>
# and last
#   textmemory ratio <the largest peak over its goal>
# (at most 1 when every goal is met). The peak is the process's largest
# resident set (GNU time's %M). An argument names another program to measure
# (an older build, say); without one the script builds and measures
# build/corvanta.exe. The inputs go to $CORVANTA_BENCH_DATA (default
# ${TMPDIR:-/tmp}/corvanta-bench/textmemory), about 400 MB, and are reused
# while the generator is unchanged.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

if [ $# -gt 1 ]; then
  echo "usage: bench/textmemory.sh [corvanta.exe]" >&2
  exit 2
fi
if [ $# -eq 1 ]; then
  exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
else
  "$root/scripts/build.sh" --target corvanta >&2
  exe="$root/build/corvanta.exe"
fi

data=${CORVANTA_BENCH_DATA:-${TMPDIR:-/tmp}/corvanta-bench/textmemory}
mkdir -p "$data"
python3 "$root/bench/generate_textmemory_inputs.py" "$data"

export TZ=${TZ:-UTC}
source "$root/scripts/wine-env.sh"
wine_env_start "$root/build/wineprefix"
wine_env_warm_up

# Goals in MB for the cases that have one.
declare -A goal=([empty16m]=1024 [pair32m]=3072 [ends32m]=3072 [refused]=200)

measure_out=$(mktemp)
trap 'rm -f "$measure_out"' EXIT

# measured COMMAND...: runs it under GNU time; sets run_seconds, run_peak_mb,
# run_exit and run_output (its standard output and error).
measured() {
  run_exit=0
  run_output=$(/usr/bin/time -o "$measure_out" -f '%e %M' "$@" 2>&1 </dev/null) || run_exit=$?
  # A failed command's status comes on a line of its own before the figures.
  read -r run_seconds peak_kb < <(tail -n 1 "$measure_out")
  run_peak_mb=$((peak_kb / 1024))
}

worst=0
for name in empty16m appended10m pair32m ends32m refused ab20k; do
  left="$data/$name/left.txt"
  right="$data/$name/right.txt"
  out="$data/$name/report.txt"
  rm -f "$out"
  measured wine "$exe" /report "Z:$left" "Z:$right" --format text --out "Z:$out"
  count_line=$(tr -d '\r' <<<"$run_output" | grep -E '^[0-9]+ lines: ' || true)
  echo "case $name seconds $run_seconds peak_mb $run_peak_mb exit $run_exit lines ${count_line:-none}"
  ours_peak=$run_peak_mb ours_counts=$count_line
  # A report of 16 million lines takes 300 MB: none is kept.
  rm -f "$out"
  # diff's own output (16 million lines for one case) goes to a file.
  measured sh -c '/usr/bin/diff "$1" "$2" >"$3"' diff "$left" "$right" "$data/$name/diff.out"
  echo "diff $name seconds $run_seconds peak_mb $run_peak_mb"
  if [ -n "${goal[$name]:-}" ]; then
    verdict=ok
    [ "$ours_peak" -le "${goal[$name]}" ] || verdict=over
    echo "goal $name peak_mb $ours_peak limit_mb ${goal[$name]} $verdict"
    worst=$(awk -v w="$worst" -v p="$ours_peak" -v g="${goal[$name]}" 'BEGIN { r = p / g; print (r > w ? r : w) }')
  fi
  if [ "$name" = ab20k ]; then
    # Lines diff leaves unmatched are those it prints with "<" or ">".
    lines=$(wc -l <"$left")
    diff_matched=$((lines - $(grep -c '^<' "$data/$name/diff.out" || true)))
    ours_matched=$(sed -E 's/.* ([0-9]+) identical.*/\1/' <<<"$ours_counts")
    echo "matched $name ours $ours_matched diff $diff_matched"
  fi
  rm -f "$data/$name/diff.out"
  echo
done
awk -v w="$worst" 'BEGIN { printf "textmemory ratio %.2f\n", w }'
