#!/usr/bin/env bash
# Fuzzes the picture path natively with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer: format, header, cost, decode under the
# allowance and the drawn copy (bench/fuzz/image_fuzz_target.cpp), over the
# codec libraries built for this host from the same Debian sources, recipes
# and patches as the Windows build (bench/fuzz/build-native-deps.sh, cached
# and keyed as the Windows prefix is).
#
#   bench/fuzz-images.sh [--seconds N] [--workers N] [--dir DIR]
#   bench/fuzz-images.sh --replay FILE...    # run the target once on each file
#   bench/fuzz-images.sh --coverage [FILE...]  # coverage of each library
#
# It installs what it needs as ./test.sh does (scripts/install-host-packages.sh
# --fuzzing: clang-14, libclang-rt-14-dev and llvm-14 beside the build's
# packages) and builds it: the codec libraries from Debian's source packages,
# which deps/build-deps.sh fetches into the cache (nothing else is
# downloaded), then the target (bench/fuzz/build-target.sh). --coverage runs
# DIR's corpus and seeds (or the files and folders given) once through a
# build with the compiler's source coverage and prints the lines and regions
# reached in each library (bench/fuzz/coverage.sh). JOBS (default the
# workers) sets the build's parallel jobs and the coverage run's processes.
#
# DIR (default ~/.cache/corvanta/fuzz-images) keeps the growing corpus in
# corpus/ and every input that crashed, hung past 10 s, went past the memory
# limits or drew a sanitizer report in findings/, each with the report of
# running it again (<input>.txt). The seeds (a small file of each format the
# program decodes, a WebP of each kind of chunk, a TIFF in each compression
# libtiff is built with, and small DNG, CR2, NEF and
# ARW files) are made by bench/fuzz/make_seeds.py and make_seeds.cpp. The
# fuzzer is given the words of WebP's container and of camera raws
# (bench/fuzz/images.dict).
# CI does not run this; the tests decode the kept findings
# (tests/item/fuzz_cases).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache_root=${CORVANTA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/corvanta}

seconds=3600 workers=2 dir="$cache_root/fuzz-images" replay=() mode=fuzz
usage="usage: $0 [--seconds N] [--workers N] [--dir DIR] | [--dir DIR] --replay FILE... | [--dir DIR] --coverage [FILE...]"
while [ $# -gt 0 ]; do
  case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --workers) workers=$2; shift 2 ;;
    --dir) dir=$2; shift 2 ;;
    --replay) shift; mode=replay replay=("$@"); break ;;
    --coverage) shift; mode=coverage replay=("$@"); break ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done
[ "$mode" != replay ] || [ ${#replay[@]} -gt 0 ] || { echo "$usage" >&2; exit 2; }

# clang 14 with libFuzzer and the sanitizers' runtimes, LLVM's symbolizer
# and coverage tools, and what fetching and building the codecs takes.
"$root/scripts/install-host-packages.sh" --fuzzing >&2

# A decode that takes longer is a finding (a hang).
readonly timeout_seconds=10
# The largest allowance a decode may have (kMaxImageDecodeBytes): a single
# block past it, made outside any allowance, is a finding; the process may
# hold that much besides what the sanitizer and the fuzzer keep.
readonly decode_allowance_mb=2304
readonly rss_margin_mb=1024

if [ "$mode" = coverage ]; then
  inputs=("$dir/corpus" "$dir/seeds")
  [ ${#replay[@]} -gt 0 ] && inputs=("${replay[@]}")
  exec env JOBS="${JOBS:-$workers}" "$root/bench/fuzz/coverage.sh" "${inputs[@]}"
fi

# The target and the seed maker, with the native prefix they need (built
# first, from the Debian sources fetched into the cache, when it is missing).
build=$(JOBS=${JOBS:-$workers} NATIVE_FLAVOUR=fuzz "$root/bench/fuzz/build-target.sh")
target="$build/image_fuzz"
echo "[fuzz] target $target" >&2

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1:quarantine_size_mb=64:abort_on_error=0:symbolize=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1:suppressions=$root/bench/fuzz/ubsan.supp}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/bench/fuzz/lsan.supp:print_suppressions=0}
export ASAN_SYMBOLIZER_PATH=${ASAN_SYMBOLIZER_PATH:-$(command -v llvm-symbolizer-14 || true)}
limits=(-timeout=$timeout_seconds -rss_limit_mb=$((decode_allowance_mb + rss_margin_mb))
        -malloc_limit_mb=$decode_allowance_mb)

# Runs the target once on $1 and keeps what it printed in $2.
report() {
  timeout $((timeout_seconds * 3)) "$target" "${limits[@]}" "$1" >"$2" 2>&1 && status=0 || status=$?
  echo "$status" >>"$2"
  echo "[fuzz] $1: exit $status, $(grep -m1 -E 'ERROR: |runtime error|SUMMARY' "$2" || echo 'no report')" >&2
}

# A replay keeps its reports under DIR, never beside the files replayed
# (the kept cases live in the source tree).
if [ "$mode" = replay ]; then
  mkdir -p "$dir/replay"
  for f in "${replay[@]}"; do
    case $f in *.txt | *.log) continue ;; esac
    report "$f" "$dir/replay/$(basename "$f").txt"
  done
  exit 0
fi

mkdir -p "$dir/corpus" "$dir/findings" "$dir/seeds"
python3 "$root/bench/fuzz/make_seeds.py" "$dir/seeds" "$cache_root/sources" >&2
ASAN_OPTIONS=detect_leaks=0 "$build/make_seeds" "$dir/seeds" >&2
before=$(ls "$dir/findings" | grep -v '\.txt$' || true)
log="$dir/findings/run-$(date -u +%Y%m%dT%H%M%SZ).log"
echo "[fuzz] $workers workers for $seconds s, log $log" >&2
# Fork mode: the workers run in child processes and go on past a finding,
# each kept under findings/ by its kind: crash- (a crash, an abort or a
# sanitizer's report), leak- (LeakSanitizer), timeout- (one input past the
# time limit), oom- (past the memory limits), and slow-unit- (an input that
# ended but took the time limit or more, written by the worker as the
# slowest it has run so far).
(cd "$dir" && "$target" "${limits[@]}" -dict="$root/bench/fuzz/images.dict" -fork="$workers" \
   -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 -max_total_time="$seconds" \
   -artifact_prefix="$dir/findings/" -print_final_stats=1 "$dir/corpus" "$dir/seeds") >"$log" 2>&1 || true
# The fork's last status line: "#<inputs run>: cov: <edges> ft: <features>
# corp: <corpus> ... oom/timeout/crash: <counts>". Those counts are of the
# worker processes that ended so (a leak ends one as a crash); a worker that
# writes a finding and goes on, or one stopped at the run's end, is not
# counted, so the files written are counted here by their kind.
echo "[fuzz] $(grep -E '^#[0-9]+: cov:' "$log" | tail -n 1)" >&2
declare -A written=([crash]=0 [leak]=0 [timeout]=0 [oom]=0 [slow-unit]=0)
new_findings=0
for f in "$dir"/findings/*; do
  case $f in *.txt | *.log) continue ;; esac
  grep -qxF "$(basename "$f")" <<<"$before" && continue
  report "$f" "$f.txt"
  new_findings=$((new_findings + 1))
  for kind in "${!written[@]}"; do
    [[ $(basename "$f") == "$kind"-* ]] && written[$kind]=$((written[$kind] + 1))
  done
done
echo "[fuzz] corpus $(find "$dir/corpus" -type f | wc -l) files, $new_findings new findings in $dir/findings:" \
  "${written[crash]} crash, ${written[leak]} leak, ${written[timeout]} timeout, ${written[oom]} oom," \
  "${written[slow-unit]} slow-unit" >&2
echo "[fuzz] coverage per library: $0 --dir $dir --coverage" >&2
