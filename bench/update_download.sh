#!/usr/bin/env bash
# Times downloading a 64 MiB file (the download limit) from the tests'
# loopback HTTPS server with the update's client under Wine against curl
# from the same server in the same run, checks both copies against the
# source and prints each best time and, as its last line,
#   update_download ratio <ours / curl>
# The source goes to $CORVANTA_BENCH_DATA (default ${TMPDIR:-/tmp}/corvanta-bench)/update_download
# and is reused.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# Runs of each timing; the best counts.
readonly runs=3
readonly mebibytes=64

if [ "${1:-}" = "--beside-server" ]; then
  data=$2 exe=$3 certs=$4
  url="https://localhost:$CORVANTA_TEST_HTTPS_PORT/files/source.bin"
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  out=$(wine "$exe" "$url" "Z:$scratch/ours.bin" "$runs" </dev/null | tr -d '\r')
  ours=$(awk '$1 == "download" { print $2 }' <<<"$out")
  best=""
  for ((i = 0; i < runs; i++)); do
    rm -f "$scratch/curl.bin"
    start=$(date +%s.%N)
    curl -sS --fail --cacert "$certs/ca.pem" -o "$scratch/curl.bin" "$url"
    end=$(date +%s.%N)
    seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
    if [ -z "$best" ] || awk -v a="$seconds" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$seconds; fi
  done
  cmp "$data/source.bin" "$scratch/ours.bin"
  cmp "$data/source.bin" "$scratch/curl.bin"
  echo "copies match the source"
  echo "ours $ours"
  echo "curl $best"
  awk -v a="$ours" -v b="$best" 'BEGIN { printf "update_download ratio %.2f\n", a / b }'
  exit 0
fi

"$root/scripts/build.sh" --target update_download_bench update_test_certs >&2
exe="$root/build/bench/update_download_bench.exe"
certs="$root/build/tests/update_test_certs"

data=${CORVANTA_BENCH_DATA:-${TMPDIR:-/tmp}/corvanta-bench}/update_download
mkdir -p "$data"
if [ ! -f "$data/source.bin" ]; then
  head -c $((mebibytes * 1024 * 1024)) /dev/urandom >"$data/source.part"
  mv "$data/source.part" "$data/source.bin"
fi

source "$root/scripts/wine-env.sh"
wine_env_start "$root/build/wineprefix"
wine_env_warm_up
python3 "$root/tests/update/with_https_server.py" --certs "$certs" --root "$data" -- \
  bash "$0" --beside-server "$data" "$exe" "$certs"
