#!/usr/bin/env bash
# Builds the picture fuzzing's target (bench/fuzz/image_fuzz_target.cpp over
# the engine's own picture files) and its seed maker (make_seeds.cpp) against
# the native prefix of NATIVE_FLAVOUR (fuzz or coverage, see
# bench/fuzz/deps/flags.sh), building that prefix first when it is missing.
# The build is cached beside the prefix, keyed by the prefix and every source
# compiled into it. Prints the folder that holds image_fuzz and make_seeds.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cache_root=${CORVANTA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/corvanta}
export NATIVE_FLAVOUR=${NATIVE_FLAVOUR:-fuzz}

prefix=$("$root/bench/fuzz/build-native-deps.sh")
echo "[fuzz] native $NATIVE_FLAVOUR prefix $prefix" >&2

engine_sources=(src/item/{image_source,image_reader,image_header_reader,image_decode_cost,codec_buffers,tiff_strips,tiff_directory,tiff_codec_state,jpeg_frame,exr_header,image_library,drawable_image,unreadable_image}.cpp
  src/util/memory_allowance.cpp)
# The allocator itself, as the sanitizer's own: no address checks of its own
# reads (it reads the word before a block to tell whose it is).
hook_sources=(src/util/allocation_hooks.cpp src/util/allocation_account.cpp)
fuzz_sources=(bench/fuzz/image_fuzz_target.cpp bench/fuzz/native/native_allocation.cpp)
seed_source=bench/fuzz/make_seeds.cpp
key=$( (cd "$root" && cat "${engine_sources[@]}" "${hook_sources[@]}" "${fuzz_sources[@]}" "$seed_source" bench/fuzz/native/*.h \
         bench/fuzz/native/*/*.h src/item/*.h src/util/memory_allowance.h src/util/allocation_account.h \
         src/util/unique_handle.h src/util/kernel_handle.h bench/fuzz/deps/flags.sh bench/fuzz/build-target.sh
       echo "$NATIVE_FLAVOUR $prefix") | sha256sum | cut -c1-16)
build="$cache_root/fuzz-images-build-$key"
built() { [ -x "$build/image_fuzz" ] && [ -x "$build/make_seeds" ]; }
if built; then
  echo "$build"
  exit 0
fi
# One build at a time of the same target; a second run waits and takes it.
mkdir -p "$build"
exec 9>"$build/.lock"
flock 9
if built; then
  echo "$build"
  exit 0
fi
source "$root/bench/fuzz/deps/flags.sh"
case $NATIVE_FLAVOUR in
  fuzz) native_link_flags=(-fsanitize=address,undefined) ;;
  coverage) native_link_flags=(-fprofile-instr-generate) ;;
esac
# OpenEXR's headers include Imath's and their own by their bare names.
includes=(-I"$root/bench/fuzz/native" -I"$root/src" -I"$prefix/include" -I"$prefix/include/OpenEXR"
  -I"$prefix/include/Imath")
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
# libFuzzer's main drives the target in both flavours: fuzzing, or running
# each input of a corpus once to count what it reaches.
# shellcheck disable=SC2086 # pkg-config's words
clang++-14 "${native_link_flags[@]}" -fsanitize=fuzzer "${objects[@]}" -o "$build/image_fuzz.part" \
  -Wl,--wrap=$wraps $libs -lpthread -lm
# The seed maker saves through the same codec libraries.
# shellcheck disable=SC2086
"${cxx[@]}" "${native_fuzz_flags[@]}" "${native_link_flags[@]}" "$root/$seed_source" -o "$build/make_seeds" \
  $libs -lpthread -lm
mv "$build/image_fuzz.part" "$build/image_fuzz"
echo "$build"
