#!/usr/bin/env bash
# Builds the picture path's codec libraries for this Linux host, with
# AddressSanitizer, UndefinedBehaviorSanitizer and libFuzzer's coverage, for
# bench/fuzz-images.sh: from the same Debian source packages (fetched into
# the cache by deps/build-deps.sh), the same recipes (deps/recipes) and the
# same patches (deps/<library>) as the Windows build, with the compilers and
# settings of bench/fuzz/deps. The prefix is cached outside the work tree and
# keyed as deps/build-deps.sh keys its own: by the recipes, the patches, the
# source versions and the tools. Prints the prefix on standard output.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
deps=$(cd "$here/../../deps" && pwd)
native="$here/deps"
cache_root=${CORVANTA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/corvanta}
sources="$cache_root/sources"
jobs=${JOBS:-2}

# name:source-package, in an order where each comes after those it needs.
recipes=(zlib:zlib imath:imath openexr:openexr xz:xz-utils zstd:libzstd libraw:libraw jpeg:libjpeg-turbo
  webp:libwebp tiff:tiff png:libpng1.6 openjpeg:openjpeg2 jxrlib:jxrlib freeimage:freeimage)

log() { echo "[native deps] $*" >&2; }

# The source deps/build-deps.sh built from: the newest version whose package
# came whole, else the newest original tarball (its Debian patches missing).
dsc_of() {
  local ok
  ok=$(cd "$sources" && ls "$1"_*.dsc.ok 2>/dev/null | sort -V | tail -n1)
  [ -n "$ok" ] && echo "$sources/${ok%.ok}"
}
tarball_of() {
  (cd "$sources" && ls "$1"_*.orig.tar.* 2>/dev/null | grep -v '\.asc$' | sort -V | tail -n1 | sed "s|^|$sources/|")
}

if [ ! -d "$sources" ] || [ -z "$(dsc_of freeimage)" ]; then
  log "no sources in $sources: build the Windows dependencies first (deps/build-deps.sh fetches them)"
  exit 1
fi

key_input=$(mktemp)
for r in "${recipes[@]}"; do
  pkg=${r#*:}
  echo "${r%%:*} $(basename "$(dsc_of "$pkg" || tarball_of "$pkg")")" >>"$key_input"
done
{
  (cd "$deps" && find . -type f -not -name '*.md' | sort | xargs sha256sum)
  (cd "$native" && find . -type f | sort | xargs sha256sum)
  clang-14 --version | head -n1
  cmake --version | head -n1
  nasm -v
} >>"$key_input"
key=$(sha256sum "$key_input" | cut -c1-16)
rm -f "$key_input"

prefix="$cache_root/prefix-native-fuzz-$key"
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi
mkdir -p "$prefix/.stamps"
exec 9>"$prefix/.lock"
flock 9
work="$cache_root/work-native-fuzz-$key"
mkdir -p "$work"

for r in "${recipes[@]}"; do
  name=${r%%:*} pkg=${r#*:}
  [ -f "$prefix/.stamps/$name" ] && continue
  start=$SECONDS src="$work/$name-src" build="$work/$name-build"
  rm -rf "$src" "$build" && mkdir -p "$build"
  dsc=$(dsc_of "$pkg" || true)
  if [ -z "$dsc" ] || ! dpkg-source --no-check -x "$dsc" "$src" >/dev/null 2>&1; then
    rm -rf "$src" && mkdir -p "$src"
    tar -xf "$(tarball_of "$pkg")" -C "$src" --strip-components=1 || { log "$name: unpacking $pkg failed"; exit 1; }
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
