#!/usr/bin/env bash
# Builds the picture path's codec libraries for this Linux host, with
# AddressSanitizer, UndefinedBehaviorSanitizer and libFuzzer's coverage, for
# bench/fuzz-images.sh (or, with NATIVE_FLAVOUR=coverage, with the compiler's
# source coverage alone, for bench/fuzz/coverage.sh): from the same Debian
# source packages (fetched into the cache by deps/build-deps.sh, which this
# runs to fetch them), the same recipes (deps/recipes) and the same patches
# (deps/<library>) as the Windows build, with the compilers and settings of
# bench/fuzz/deps. The prefix is cached outside the work tree and keyed as
# deps/build-deps.sh keys its own: by the recipes, the patches, the source
# versions and the tools, and by the flavour. Prints the prefix on standard
# output.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
deps=$(cd "$here/../../deps" && pwd)
native="$here/deps"
cache_root=${CORVANTA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/corvanta}
sources="$cache_root/sources"
jobs=${JOBS:-2}
# fuzz: the sanitizers and the fuzzer's coverage; coverage: the compiler's
# source coverage, for the figures of bench/fuzz/coverage.sh
# (bench/fuzz/deps/flags.sh).
export NATIVE_FLAVOUR=${NATIVE_FLAVOUR:-fuzz}
flavour=$NATIVE_FLAVOUR
case $flavour in fuzz | coverage) ;; *) echo "NATIVE_FLAVOUR is fuzz or coverage" >&2; exit 2 ;; esac

# name:source-package, in an order where each comes after those it needs.
recipes=(zlib:zlib imath:imath openexr:openexr xz:xz-utils zstd:libzstd libraw:libraw jpeg:libjpeg-turbo
  webp:libwebp tiff:tiff png:libpng1.6 openjpeg:openjpeg2 jxrlib:jxrlib freeimage:freeimage)

log() { echo "[native deps] $*" >&2; }

# The sources are fetched into the cache as the Windows build fetches them,
# and the same versions are built: "name package version" for each recipe.
fetched=$(DEPS_FETCH_ONLY=1 "$deps/build-deps.sh")
declare -A version
while read -r name pkg ver; do
  version[$name]=$ver
done <<<"$fetched"

# The source package as deps/build-deps.sh unpacks it: its .dsc when it came
# whole, else the original tarball (its Debian patches missing).
dsc_of() { # PACKAGE VERSION
  local dsc="$sources/${1}_${2#*:}.dsc"
  [ -f "$dsc.ok" ] && echo "$dsc"
}
tarball_of() { # PACKAGE VERSION
  local upstream=${2#*:} f
  for f in "$sources/${1}_${upstream%-*}".orig.tar.{gz,xz,bz2}; do
    [ -f "$f" ] && { echo "$f"; return 0; }
  done
  return 1
}

key_input=$(mktemp)
for r in "${recipes[@]}"; do
  name=${r%%:*} pkg=${r#*:}
  [ -n "${version[$name]:-}" ] || { log "deps/build-deps.sh fetched no source of $pkg"; exit 1; }
  echo "$name $(basename "$(dsc_of "$pkg" "${version[$name]}" || tarball_of "$pkg" "${version[$name]}")")" >>"$key_input"
done
echo "flavour $flavour" >>"$key_input"
{
  (cd "$deps" && find . -type f -not -name '*.md' | sort | xargs sha256sum)
  (cd "$native" && find . -type f | sort | xargs sha256sum)
  clang-14 --version | head -n1
  cmake --version | head -n1
  nasm -v
} >>"$key_input"
key=$(sha256sum "$key_input" | cut -c1-16)
rm -f "$key_input"

prefix="$cache_root/prefix-native-$flavour-$key"
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi
mkdir -p "$prefix/.stamps"
exec 9>"$prefix/.lock"
flock 9
work="$cache_root/work-native-$flavour-$key"
mkdir -p "$work"

for r in "${recipes[@]}"; do
  name=${r%%:*} pkg=${r#*:}
  [ -f "$prefix/.stamps/$name" ] && continue
  start=$SECONDS src="$work/$name-src" build="$work/$name-build"
  rm -rf "$src" "$build" && mkdir -p "$build"
  dsc=$(dsc_of "$pkg" "${version[$name]}" || true)
  if [ -z "$dsc" ] || ! dpkg-source --no-check -x "$dsc" "$src" >/dev/null 2>&1; then
    rm -rf "$src" && mkdir -p "$src"
    tar -xf "$(tarball_of "$pkg" "${version[$name]}")" -C "$src" --strip-components=1 || { log "$name: unpacking $pkg failed"; exit 1; }
    log "$name: built from the original source without Debian's patches (their archive is missing)"
  fi
  if ! SRC="$src" BUILD="$build" PREFIX="$prefix" JOBS="$jobs" HOST=x86_64-linux-gnu HERE="$deps" NATIVE="$native" \
       TOOLCHAIN_FILE="$native/toolchain.cmake" \
       bash -c 'source "$HERE/lib.sh"; source "$NATIVE/lib.sh"; source "$HERE/recipes/$1.sh"' recipe "$name" \
       >"$build/recipe.log" 2>&1; then
    log "$name: FAILED, see $build/recipe.log"
    tail -n 30 "$build/recipe.log" >&2
    exit 1
  fi
  touch "$prefix/.stamps/$name"
  log "$(printf '%-10s %4ds' "$name" $((SECONDS - start)))"
done
touch "$prefix/.complete"
rm -rf "$work"
echo "$prefix"
