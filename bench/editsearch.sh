#!/usr/bin/env bash
# Times the edits, navigation and search of editsearch_bench (under Wine) on
# the unique 1,000,000-line pair of the text benchmark against GNU grep, and
# prints, as its last line,
#   editsearch ratio <findAll seconds / grep seconds>
# Before it: each phase of the fastest of 3 runs (by findAll), the rows found
# on each side beside grep -c of that file, peak memory, the grep times, and
# "bounds ok" or what exceeded its bound: the backward search with wrap at most
# 2x findAll, findAll after the 100,000-line paste at most 1.5x findAll before
# it, every other phase but the analysis under 1 s.
# The inputs are those of bench/textdiff.sh, in $CORVANTA_BENCH_DATA (default
# ${TMPDIR:-/tmp}/corvanta-bench/textdiff), written once.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

"$root/scripts/build.sh" --target editsearch_bench >&2
exe="$root/build/bench/editsearch_bench.exe"

data=${CORVANTA_BENCH_DATA:-${TMPDIR:-/tmp}/corvanta-bench/textdiff}
mkdir -p "$data"
python3 "$root/bench/generate_text_inputs.py" "$data"
left="$data/unique/left.txt"
right="$data/unique/right.txt"

export TZ=${TZ:-UTC}
source "$root/scripts/wine-env.sh"
wine_env_start "$root/build/wineprefix"
wine_env_warm_up

phase_seconds() { awk -v phase="$1" '$1 == "phase" && $2 == phase { print $3 }'; }
min_of() { tr ' ' '\n' | awk 'NF && (m == "" || $1 < m) { m = $1 } END { print m }'; }

# grep writing into a pipe reads every line; to /dev/null it would stop at the
# first match.
run_grep() {
  local start end
  start=$(date +%s%N)
  grep -n -F -i -w harbor "$left" "$right" | wc -l >/dev/null
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.4f\n", ns / 1e9 }'
}

best_seconds="" best_out="" runs=""
for ((i = 0; i < 3; i++)); do
  out=$(wine "$exe" "Z:$left" "Z:$right" </dev/null | tr -d '\r')
  seconds=$(phase_seconds findall <<<"$out")
  if [ -z "$seconds" ]; then
    echo "editsearch_bench printed no findall phase:" >&2
    echo "$out" >&2
    exit 1
  fi
  runs+="$seconds "
  if [ -z "$best_seconds" ] || awk -v a="$seconds" -v b="$best_seconds" 'BEGIN { exit !(a < b) }'; then
    best_seconds=$seconds
    best_out=$out
  fi
done

greps=""
for ((i = 0; i < 3; i++)); do
  greps+="$(run_grep) "
done
grep_seconds=$(min_of <<<"$greps")
grep_left=$(grep -c -F -i -w harbor "$left" || true)
grep_right=$(grep -c -F -i -w harbor "$right" || true)

awk -v gl="$grep_left" -v gr="$grep_right" '
  $1 == "side_matches" && $2 == "left" { print $0, "grep", gl; next }
  $1 == "side_matches" && $2 == "right" { print $0, "grep", gr; next }
  { print }' <<<"$best_out"
echo "findall_runs ${runs% }"
echo "grep_runs ${greps% }"
echo "grep $grep_seconds"

awk -v gl="$grep_left" -v gr="$grep_right" '
  $1 == "phase" { seconds[$2] = $3; order[++n] = $2 }
  $1 == "side_matches" && $2 == "left" { left = $3 }
  $1 == "side_matches" && $2 == "right" { right = $3 }
  END {
    failed = ""
    if (left != gl) failed = failed sprintf("left side found %s rows, grep %s lines; ", left, gl)
    if (right != gr) failed = failed sprintf("right side found %s rows, grep %s lines; ", right, gr)
    all = seconds["findall"]
    if (seconds["findnext_backward_wrap"] > 2 * all)
      failed = failed sprintf("backward wrap %.4f s > 2 x findall %.4f s; ", seconds["findnext_backward_wrap"], all)
    if (seconds["findall_after_paste"] > 1.5 * all)
      failed = failed sprintf("findall after the paste %.4f s > 1.5 x findall %.4f s; ", seconds["findall_after_paste"], all)
    for (i = 1; i <= n; i++) {
      p = order[i]
      if (p == "analyze" || p == "findnext_backward_wrap" || p == "findall_after_paste") continue
      if (seconds[p] >= 1) failed = failed sprintf("%s %.4f s >= 1 s; ", p, seconds[p])
    }
    if (failed == "") print "bounds ok"
    else print "bounds failed: " failed
  }' <<<"$best_out"

awk -v f="$best_seconds" -v g="$grep_seconds" 'BEGIN { printf "editsearch ratio %.2f\n", f / g }'
