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
#
# DIR (default ~/.cache/corvanta/fuzz-images) keeps the growing corpus in
# corpus/ and every input that crashed, hung past 10 s, went past the memory
# limits or drew a sanitizer report in findings/, each with the report of
# running it again (<input>.txt). The seeds (a small file of each format the
# program decodes) are made by bench/fuzz/make_seeds.py and make_seeds.cpp.
# CI does not run this; the tests decode the kept findings
# (tests/item/fuzz_cases).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache_root=${CORVANTA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/corvanta}

seconds=3600 workers=2 dir="$cache_root/fuzz-images" replay=()
while [ $# -gt 0 ]; do
  case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --workers) workers=$2; shift 2 ;;
    --dir) dir=$2; shift 2 ;;
    --replay) shift; replay=("$@"); break ;;
    *) echo "usage: $0 [--seconds N] [--workers N] [--dir DIR] | --replay FILE..." >&2; exit 2 ;;
  esac
done

# A decode that takes longer is a finding (a hang).
readonly timeout_seconds=10
# The largest allowance a decode may have (kMaxImageDecodeBytes): a single
# block past it, made outside any allowance, is a finding; the process may
# hold that much besides what the sanitizer and the fuzzer keep.
readonly decode_allowance_mb=2304
readonly rss_margin_mb=1024

prefix=$(JOBS=${JOBS:-$workers} "$root/bench/fuzz/build-native-deps.sh")
echo "[fuzz] native prefix $prefix" >&2

# The target, keyed by the prefix and every source compiled into it.
engine_sources=(src/item/{image_source,image_reader,image_header_reader,image_decode_cost,codec_buffers,tiff_strips,tiff_directory,tiff_codec_state,jpeg_frame,exr_header,image_library,drawable_image}.cpp
  src/util/memory_allowance.cpp)
# The allocator itself, as the sanitizer's own: no address checks of its own
# reads (it reads the word before a block to tell whose it is).
hook_sources=(src/util/allocation_hooks.cpp src/util/allocation_account.cpp)
fuzz_sources=(bench/fuzz/image_fuzz_target.cpp bench/fuzz/native/native_allocation.cpp)
seed_source=bench/fuzz/make_seeds.cpp
key=$( (cd "$root" && cat "${engine_sources[@]}" "${hook_sources[@]}" "${fuzz_sources[@]}" "$seed_source" bench/fuzz/native/*.h \
         bench/fuzz/native/*/*.h src/item/*.h src/util/memory_allowance.h src/util/allocation_account.h \
         src/util/unique_handle.h src/util/kernel_handle.h bench/fuzz/deps/flags.sh; echo "$prefix") |
       sha256sum | cut -c1-16)
build="$cache_root/fuzz-images-build-$key"
target="$build/image_fuzz"
if [ ! -x "$target" ]; then
  mkdir -p "$build"
  source "$root/bench/fuzz/deps/flags.sh"
  includes=(-I"$root/bench/fuzz/native" -I"$root/src" -I"$prefix/include")
  cxx=(clang++-14 -std=c++20 -DFMT_HEADER_ONLY -DFREEIMAGE_LIB "${includes[@]}")
  objects=()
  compile() { # SOURCE FLAGS...
    local source=$1 object="$build/$(basename "${1%.cpp}").o"; shift
    "${cxx[@]}" "$@" -c "$root/$source" -o "$object"
    objects+=("$object")
  }
  for s in "${engine_sources[@]}" "${fuzz_sources[@]}"; do compile "$s" "${native_fuzz_flags[@]}"; done
  # _msize is the C runtime's size of a block; glibc's is malloc_usable_size.
  for s in "${hook_sources[@]}"; do compile "$s" -O1 -g -fno-omit-frame-pointer -D_msize=malloc_usable_size; done
  libs=$(PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" pkg-config --static --libs freeimage)
  # LibRaw's Winsock is the C library here.
  libs=${libs//-lws2_32/}
  wraps=malloc,--wrap=calloc,--wrap=realloc,--wrap=free,--wrap=posix_memalign,--wrap=aligned_alloc
  wraps+=,--wrap=memalign,--wrap=__cxa_allocate_exception,--wrap=__cxa_allocate_dependent_exception
  clang++-14 -fsanitize=address,undefined,fuzzer "${objects[@]}" -o "$target.part" \
    -Wl,--wrap=$wraps $libs -lpthread -lm
  # The seed maker saves through the same codec libraries.
  clang++-14 -fsanitize=address,undefined "${native_fuzz_flags[@]}" -DFREEIMAGE_LIB -I"$prefix/include" \
    "$root/$seed_source" -o "$build/make_seeds" $libs -lpthread -lm
  mv "$target.part" "$target"
fi
echo "[fuzz] target $target" >&2

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1:quarantine_size_mb=64:abort_on_error=0:symbolize=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1:suppressions=$root/bench/fuzz/ubsan.supp}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/bench/fuzz/lsan.supp:print_suppressions=0}
export ASAN_SYMBOLIZER_PATH=${ASAN_SYMBOLIZER_PATH:-$(command -v llvm-symbolizer-14 || true)}
limits=(-timeout=$timeout_seconds -rss_limit_mb=$((decode_allowance_mb + rss_margin_mb))
        -malloc_limit_mb=$decode_allowance_mb)

# Runs the target once on FILE and keeps what it says beside it.
# Runs the target once on $1 and keeps what it printed in $2.
report() {
  timeout $((timeout_seconds * 3)) "$target" "${limits[@]}" "$1" >"$2" 2>&1 && status=0 || status=$?
  echo "$status" >>"$2"
  echo "[fuzz] $1: exit $status, $(grep -m1 -E 'ERROR: |runtime error|SUMMARY' "$2" || echo 'no report')" >&2
}

# A replay keeps its reports under DIR, never beside the files replayed
# (the kept cases live in the source tree).
if [ ${#replay[@]} -gt 0 ]; then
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
# each kept under findings/ by its kind (crash-, leak-, timeout-, oom-).
(cd "$dir" && "$target" "${limits[@]}" -fork="$workers" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
   -max_total_time="$seconds" -artifact_prefix="$dir/findings/" -print_final_stats=1 \
   "$dir/corpus" "$dir/seeds") >"$log" 2>&1 || true
tail -n 5 "$log" >&2
for f in "$dir"/findings/*; do
  case $f in *.txt | *.log) continue ;; esac
  grep -qxF "$(basename "$f")" <<<"$before" || report "$f" "$f.txt"
done
