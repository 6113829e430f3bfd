#!/usr/bin/env bash
# Times the text comparison of textdiff_bench (under Wine) against GNU diff on
# generated 1,000,000-line pairs and prints, as its last line,
#   textdiff ratio <compare seconds / diff seconds on the unique case>
# The compare phase is the matcher and the row emitter; the passes over line
# texts (block sliding, pairing of changed lines) are timed apart as phase
# postpass, also on a log with every line tweaked and on two unrelated files,
# and summed up in the line
#   postpass tweaked <seconds> unrelated <seconds>
# With --pair it times the whole analysis of a pair as the program runs it
# (both files loaded at once, decoded, hashed and compared) on the unique pair,
# on its UTF-16LE copy and on its Windows-1252 copy with every "e" an "é"
# (every line read again as the system code page shows it), and ends with
#   utf16 factor <utf16 analyze seconds / unique analyze seconds>
#   ansi factor <ansi analyze seconds / unique analyze seconds>
#   textpair ratio <unique analyze seconds / diff seconds>
# The inputs go to $CORVANTA_BENCH_DATA (default ${TMPDIR:-/tmp}/corvanta-bench/textdiff)
# and are reused while the generator is unchanged.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

mode=compare
case "${1:-}" in
  "") ;;
  --pair) mode=pair ;;
  *) echo "usage: bench/textdiff.sh [--pair]" >&2; exit 2 ;;
esac

"$root/scripts/build.sh" --target textdiff_bench >&2
exe="$root/build/bench/textdiff_bench.exe"

data=${CORVANTA_BENCH_DATA:-${TMPDIR:-/tmp}/corvanta-bench/textdiff}
mkdir -p "$data"
python3 "$root/bench/generate_text_inputs.py" "$data"

export TZ=${TZ:-UTC}
source "$root/scripts/wine-env.sh"
wine_env_start "$root/build/wineprefix"
# The first Wine process starts the background services; none of that belongs
# in the first measured run.
wine_env_warm_up

# run_bench CASE [--pair]: the benchmark's output lines, without Windows line ends.
run_bench() {
  wine "$exe" ${2:-} "Z:$data/$1/left.txt" "Z:$data/$1/right.txt" </dev/null | tr -d '\r'
}

# run_diff CASE: GNU diff's wall-clock seconds; it exits 1 when the files differ.
run_diff() {
  local start end status=0
  start=$(date +%s%N)
  /usr/bin/diff "$data/$1/left.txt" "$data/$1/right.txt" >/dev/null || status=$?
  end=$(date +%s%N)
  if [ "$status" -gt 1 ]; then
    echo "diff failed on $1 (exit $status)" >&2
    return 1
  fi
  awk -v ns=$((end - start)) 'BEGIN { printf "%.4f\n", ns / 1e9 }'
}

# phase_seconds PHASE: the seconds of that phase in the benchmark's output.
phase_seconds() { awk -v phase="$1" '$1 == "phase" && $2 == phase { print $3 }'; }
min_of() { tr ' ' '\n' | awk 'NF && (m == "" || $1 < m) { m = $1 } END { print m }'; }

# fastest_run CASE PHASE RUNS [ARGS...]: runs the benchmark RUNS times and
# keeps the output of the run whose PHASE was fastest; sets fastest_seconds,
# fastest_out and phase_runs (every run's seconds).
fastest_run() {
  local name=$1 phase=$2 runs=$3 out seconds i
  shift 3
  fastest_seconds="" fastest_out="" phase_runs=""
  for ((i = 0; i < runs; i++)); do
    out=$(run_bench "$name" "$@")
    seconds=$(phase_seconds "$phase" <<<"$out")
    if [ -z "$seconds" ]; then
      echo "textdiff_bench printed no $phase phase on $name:" >&2
      echo "$out" >&2
      return 1
    fi
    phase_runs+="$seconds "
    if [ -z "$fastest_seconds" ] || awk -v a="$seconds" -v b="$fastest_seconds" 'BEGIN { exit !(a < b) }'; then
      fastest_seconds=$seconds
      fastest_out=$out
    fi
  done
  phase_runs=${phase_runs% }
}

# bench_case CASE RUNS: the output of the run with the fastest comparison and
# the fastest of as many diff runs; sets case_compare and case_diff.
bench_case() {
  local name=$1 runs=$2 diffs="" i
  fastest_run "$name" compare "$runs" || return 1
  for ((i = 0; i < runs; i++)); do
    diffs+="$(run_diff "$name") "
  done
  case_compare=$fastest_seconds
  case_diff=$(min_of <<<"$diffs")
  echo "case $name"
  echo "$fastest_out"
  if [ "$runs" -gt 1 ]; then
    echo "compare_runs $phase_runs"
    echo "diff_runs ${diffs% }"
  fi
  echo "diff $case_diff"
  echo
}

# bench_pair CASE RUNS: the output of the run with the fastest analysis; sets
# case_analyze.
bench_pair() {
  local name=$1 runs=$2
  fastest_run "$name" analyze "$runs" --pair || return 1
  case_analyze=$fastest_seconds
  echo "case $name"
  echo "$fastest_out"
  echo "analyze_runs $phase_runs"
}

if [ "$mode" = pair ]; then
  bench_pair unique 3
  unique_analyze=$case_analyze
  diffs=""
  for ((i = 0; i < 3; i++)); do
    diffs+="$(run_diff unique) "
  done
  unique_diff=$(min_of <<<"$diffs")
  echo "diff_runs ${diffs% }"
  echo "diff $unique_diff"
  echo
  bench_pair utf16 3
  utf16_analyze=$case_analyze
  echo
  bench_pair ansi 3
  echo
  awk -v u="$utf16_analyze" -v a="$unique_analyze" 'BEGIN { printf "utf16 factor %.2f\n", u / a }'
  awk -v n="$case_analyze" -v a="$unique_analyze" 'BEGIN { printf "ansi factor %.2f\n", n / a }'
  awk -v a="$unique_analyze" -v d="$unique_diff" 'BEGIN { printf "textpair ratio %.2f\n", a / d }'
  exit 0
fi

bench_case unique 3
unique_compare=$case_compare
unique_diff=$case_diff
for name in fewvalues reverse half; do
  bench_case "$name" 1
done
postpass_of() { awk -v name="$1" '$1 == "case" { c = $2 } $1 == "phase" && $2 == "postpass" && c == name { print $3 }'; }
post_out=""
for name in tweaked unrelated; do
  post_out+=$(bench_case "$name" 1)$'\n'
done
echo "$post_out"
echo "postpass tweaked $(postpass_of tweaked <<<"$post_out") unrelated $(postpass_of unrelated <<<"$post_out")"

awk -v c="$unique_compare" -v d="$unique_diff" 'BEGIN { printf "textdiff ratio %.2f\n", c / d }'
