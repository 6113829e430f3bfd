#!/usr/bin/env bash
# Times the /report mode against `diff -rq` on two generated trees of 100,000
# files each (see generate_report_inputs.py) and prints, as its last line,
#   report ratio <warm --content seconds / diff -rq seconds>
# It times, with a warm page cache: diff -rq; a quick /report; /report
# --content with an empty hash cache; /report --content again with the cache
# filled. Each /report writes JSON with --include-equal, from a settings file
# of its own (hash cache on) beside the data. The --content runs must exit 1
# and name exactly the differences diff -rq names.
# The trees go to $CORVANTA_BENCH_DATA (default ${TMPDIR:-/tmp}/corvanta-bench)/report
# and are reused while the generator is unchanged.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

"$root/scripts/build.sh" --target corvanta >&2
exe="$root/build/corvanta.exe"

data=${CORVANTA_BENCH_DATA:-${TMPDIR:-/tmp}/corvanta-bench}/report
mkdir -p "$data"
python3 "$root/bench/generate_report_inputs.py" "$data"
left="$data/left"
right="$data/right"
# The program's settings and hash cache, and the reports, beside the data.
settings="$data/settings"
mkdir -p "$settings"
printf '[NORVO]\r\nHashCache=1\r\n' >"$settings/corvanta.ini"

export TZ=${TZ:-UTC}
source "$root/scripts/wine-env.sh"
wine_env_start "$root/build/wineprefix"
wine_env_warm_up

now() { date +%s%N; }
seconds() { awk -v ns=$(($2 - $1)) 'BEGIN { printf "%.3f\n", ns / 1e9 }'; }

# run_report NAME [OPTIONS...]: runs /report into $settings/NAME.json and
# sets $elapsed and $status.
run_report() {
  local name=$1 start end
  shift
  start=$(now)
  status=0
  (cd "$settings" && wine "$exe" /report "Z:$left" "Z:$right" --out "Z:$settings/$name.json" --format json \
    --include-equal --log "Z:$settings/$name.log" "$@" </dev/null >"$settings/$name.out") || status=$?
  end=$(now)
  elapsed=$(seconds "$start" "$end")
}

# Warm the page cache for both programs.
diff -rq "$left" "$right" >/dev/null || true
run_report warmup

start=$(now)
diff -rq "$left" "$right" >"$settings/diff.out" || true
end=$(now)
diff_seconds=$(seconds "$start" "$end")
echo "diff -rq $diff_seconds s ($(wc -l <"$settings/diff.out") lines)"

# One process start with no comparison (a /report without paths): part of
# every timed run.
start=$(now)
(cd "$settings" && wine "$exe" /report --log "Z:$settings/start.log" </dev/null >/dev/null 2>&1) || true
end=$(now)
echo "process start $(seconds "$start" "$end") s"

run_report quick
echo "quick /report $elapsed s (exit $status)"
grep ' items: ' "$settings/quick.out" | tr -d '\r'

rm -f "$settings/hashcache.db" "$settings/hashcache.db-wal" "$settings/hashcache.db-shm"
run_report cold --content
cold_status=$status
echo "/report --content, empty cache $elapsed s (exit $status)"
tr -d '\r' <"$settings/cold.out" | grep -E ' items: |content hashes' || true

run_report warm --content
warm_status=$status
warm_seconds=$elapsed
echo "/report --content, cache filled $elapsed s (exit $status)"
tr -d '\r' <"$settings/warm.out" | grep -E ' items: |content hashes' || true

failed=0
for name in cold warm; do
  status_var=${name}_status
  if [ "${!status_var}" != 1 ]; then
    echo "$name --content run exited ${!status_var}, not 1" >&2
    failed=1
  fi
  python3 "$root/bench/report_vs_diff.py" "$settings/$name.json" "$settings/diff.out" "$left" "$right" || failed=1
done

awk -v w="$warm_seconds" -v d="$diff_seconds" 'BEGIN { printf "report ratio %.2f\n", w / d }'
exit "$failed"
