#!/usr/bin/env bash
# Cross-builds Corvanta's dependencies as static Windows x64 libraries from
# Debian's source packages into a cached prefix outside the work tree, and
# prints that prefix on standard output. The prefix is keyed by a hash of the
# recipes, the source versions and the tool versions, so it is rebuilt only
# when one of them changes.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
cache_root=${CORVANTA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/corvanta}
jobs=${JOBS:-$(nproc)}
host=x86_64-w64-mingw32

# name:source-package:needs, where needs lists (comma-separated) the recipes
# whose libraries a recipe builds against. A recipe starts as soon as those
# are installed, so one slow configure script does not hold back everything
# after it while a core stands idle.
recipes=(
  zlib:zlib: bzip2:bzip2: xz:xz-utils: zstd:libzstd: lz4:lz4:
  sqlite:sqlite3: sodium:libsodium: jpeg:libjpeg-turbo: imath:imath:
  jxrlib:jxrlib: libraw:libraw: gtest:-:
  archive:libarchive:zlib,bzip2,xz,zstd,lz4 png:libpng1.6:zlib webp:libwebp:zlib,jpeg
  openjpeg:openjpeg2:zlib openexr:openexr:zlib,imath
  tiff:tiff:zlib,jpeg,xz,zstd,webp
  freeimage:freeimage:zlib,jpeg,png,tiff,webp,openjpeg,openexr,imath,jxrlib,libraw
)
# How often a waiting recipe looks whether those it needs are installed.
await_poll_seconds=1

log() { echo "[deps] $*" >&2; }

"$here/enable-deb-src.sh" >&2

upstream_of() { local v=${1#*:}; echo "${v%-*}"; }

# Fetches a package's source into the cache and prints the version it got. Tries
# the versions apt knows from newest to oldest: a mirror can list a version in
# its index before (or after) it holds the files.
fetch_source() {
  local pkg=$1 ver versions
  versions=$(apt-cache showsrc --only-source "$pkg" 2>/dev/null | awk '/^Version:/{print $2}' | sort -Vr -u)
  for ver in $versions; do
    if [ -f "$cache_root/sources/${pkg}_${ver#*:}.dsc.ok" ] ||
       (cd "$cache_root/sources" && apt-get source --download-only -qq "$pkg=$ver" >/dev/null 2>&1 &&
        touch "${pkg}_${ver#*:}.dsc.ok"); then
      echo "$ver"
      return 0
    fi
  done
  # No version came whole. The Debian patch archive alone can be missing:
  # the original source still builds.
  for ver in $versions; do
    if orig_tarball "$pkg" "$ver" >/dev/null; then
      echo "$ver"
      return 0
    fi
  done
  return 1
}

orig_tarball() {
  local f
  for f in "$cache_root/sources/${1}_$(upstream_of "$2")".orig.tar.{gz,xz,bz2}; do
    [ -f "$f" ] && { echo "$f"; return 0; }
  done
  return 1
}

mkdir -p "$cache_root/sources"
declare -A version
versions_dir=$(mktemp -d)
for r in "${recipes[@]}"; do
  IFS=: read -r name pkg needs <<<"$r"
  [ "$pkg" = "-" ] && continue
  fetch_source "$pkg" >"$versions_dir/$name" &
done
wait
key_input=$(mktemp)
for r in "${recipes[@]}"; do
  IFS=: read -r name pkg needs <<<"$r"
  if [ "$pkg" = "-" ]; then
    version[$name]=$(dpkg-query -W -f='${Version}' googletest)
  else
    version[$name]=$(cat "$versions_dir/$name")
    [ -n "${version[$name]}" ] || { log "could not fetch the source package $pkg"; exit 1; }
  fi
  echo "$name ${version[$name]}" >>"$key_input"
done
rm -rf "$versions_dir"
{
  # Relative names, so that every checkout of the same recipes shares a prefix.
  (cd "$here" && find . -type f -not -name '*.md' | sort | xargs sha256sum)
  $host-g++-posix --version | head -n1
  $host-ld --version | head -n1
  cmake --version | head -n1
  nasm -v
} >>"$key_input"
key=$(sha256sum "$key_input" | cut -c1-16)
rm -f "$key_input"

prefix="$cache_root/prefix-$key"
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

mkdir -p "$prefix/.stamps"
exec 9>"$prefix/.lock"
flock 9
work="$cache_root/work-$key"
mkdir -p "$work"

run_recipe() {
  local name=$1 pkg=$2
  [ -f "$prefix/.stamps/$name" ] && return 0
  local start=$SECONDS src build="$work/$name-build"
  rm -rf "$build" && mkdir -p "$build"
  if [ "$pkg" = "-" ]; then
    src=/usr/src/googletest
  else
    local ver=${version[$name]}
    local dsc="$cache_root/sources/${pkg}_${ver#*:}.dsc"
    src="$work/$name-src"
    rm -rf "$src"
    if ! dpkg-source --no-check -x "$dsc" "$src" >/dev/null 2>&1; then
      rm -rf "$src" && mkdir -p "$src"
      tar -xf "$(orig_tarball "$pkg" "$ver")" -C "$src" --strip-components=1 \
        || { log "$name: unpacking the source of $pkg failed"; return 1; }
      log "$name: built from the original source without Debian's patches (their archive is missing)"
    fi
  fi
  # A shell of its own: `set -e` is void in a subshell whose status `if` tests.
  if ! SRC="$src" BUILD="$build" PREFIX="$prefix" JOBS="$jobs" \
       TOOLCHAIN_FILE="$here/toolchain-mingw.cmake" HOST="$host" HERE="$here" \
       bash -c 'source "$HERE/lib.sh" && source "$HERE/recipes/$1.sh"' recipe "$name" \
       >"$build/recipe.log" 2>&1; then
    log "$name: FAILED, see $build/recipe.log"
    tail -n 30 "$build/recipe.log" >&2
    return 1
  fi
  touch "$prefix/.stamps/$name"
  log "$(printf '%-10s %-28s %4ds' "$name" "${version[$name]}" $((SECONDS - start)))"
}

# DEPS_ONLY="a b": build just these recipes (for working on a recipe); those
# they need must have been built before.
selected() { [ -z "${DEPS_ONLY:-}" ] || [[ " $DEPS_ONLY " == *" $1 "* ]]; }

# A recipe that failed leaves a mark, so that those waiting for it give up.
failed_marks="$work/.failed"
rm -rf "$failed_marks" && mkdir -p "$failed_marks"

# await_recipes NAME NEEDS: waits until every recipe in NEEDS is installed.
await_recipes() {
  local need
  for need in ${2//,/ }; do
    until [ -f "$prefix/.stamps/$need" ]; do
      if [ -f "$failed_marks/$need" ] || ! selected "$need"; then
        log "$1: not built, it needs $need"
        return 1
      fi
      sleep "$await_poll_seconds"
    done
  done
}

pids=()
for r in "${recipes[@]}"; do
  IFS=: read -r name pkg needs <<<"$r"
  selected "$name" || continue
  (await_recipes "$name" "$needs" && run_recipe "$name" "$pkg") || { touch "$failed_marks/$name"; exit 1; } &
  pids+=($!)
done
failed=0
for p in "${pids[@]}"; do wait "$p" || failed=1; done
[ $failed -eq 0 ] || { log "dependency build failed"; exit 1; }

[ -n "${DEPS_ONLY:-}" ] && { echo "$prefix"; exit 0; }
touch "$prefix/.complete"
rm -rf "$work"
echo "$prefix"
