#!/usr/bin/env bash
# Cross-builds Corvanta's dependencies as static Windows x64 libraries from
# Debian's source packages into a cached prefix outside the work tree, and
# prints that prefix on standard output. The prefix is keyed by a hash of the
# recipes, the source versions and the tool versions, so it is rebuilt only
# when one of them changes. DEPS_FETCH_ONLY=1 fetches the sources and stops.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
cache_root=${CORVANTA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/corvanta}
jobs=${JOBS:-$(nproc)}
host=x86_64-w64-mingw32

# name:source-package:needs, where needs lists (comma-separated) the recipes
# whose libraries a recipe builds against. A recipe starts as soon as those
# are installed, so one slow configure script does not hold back everything
# after it while a core stands idle. The order is the order of starting: the
# longest builds, and those that many wait for, come first.
recipes=(
  zlib:zlib: imath:imath: openexr:openexr:zlib,imath
  xz:xz-utils: zstd:libzstd: lz4:lz4: bzip2:bzip2: expat:expat:
  archive:libarchive:zlib,bzip2,xz,zstd,lz4,expat
  libraw:libraw: sodium:libsodium: jpeg:libjpeg-turbo:
  webp:libwebp:zlib,jpeg tiff:tiff:zlib,jpeg,xz,zstd,webp
  png:libpng1.6:zlib openjpeg:openjpeg2:zlib jxrlib:jxrlib: sqlite:sqlite3: gtest:-:
  freeimage:freeimage:zlib,jpeg,png,tiff,webp,openjpeg,openexr,imath,jxrlib,libraw
)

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
# DEPS_FETCH_ONLY=1: only fetch the sources and print "name package version"
# for each of them, for builds of the same sources for another host
# (bench/fuzz/build-native-deps.sh).
if [ -n "${DEPS_FETCH_ONLY:-}" ]; then
  rm -f "$key_input"
  for r in "${recipes[@]}"; do
    IFS=: read -r name pkg needs <<<"$r"
    [ "$pkg" = "-" ] || echo "$name $pkg ${version[$name]}"
  done
  exit 0
fi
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

# cpu_seconds FILE: the user and system time of a recipe's processes, from the
# output of bash's `times` (its second line is the children's).
cpu_seconds() {
  sed -n 2p "$1" 2>/dev/null | awk '{ t = 0
    for (i = 1; i <= NF; i++) { split($i, p, /[ms]/); t += p[1] * 60 + p[2] }
    printf "%d", t }'
}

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
  # A shell of its own: `set -e` is void in a subshell whose status `if` tests,
  # and in every command of an && list but the last, so the recipe is
  # sourced on its own.
  if ! SRC="$src" BUILD="$build" PREFIX="$prefix" JOBS="$jobs" \
       TOOLCHAIN_FILE="$here/toolchain-mingw.cmake" HOST="$host" HERE="$here" \
       bash -c 'source "$HERE/lib.sh"; source "$HERE/recipes/$1.sh"; times >"$BUILD/.times"' recipe "$name" \
       >"$build/recipe.log" 2>&1; then
    log "$name: FAILED, see $build/recipe.log"
    tail -n 30 "$build/recipe.log" >&2
    return 1
  fi
  touch "$prefix/.stamps/$name"
  log "$(printf '%-10s %-28s %4ds, %5s CPU-s' "$name" "${version[$name]}" $((SECONDS - start)) "$(cpu_seconds "$build/.times")")"
}

# DEPS_ONLY="a b": build just these recipes (for working on a recipe); those
# they need must have been built before.
selected() { [ -z "${DEPS_ONLY:-}" ] || [[ " $DEPS_ONLY " == *" $1 "* ]]; }

# Recipes start in the order listed as soon as those they need are installed,
# but no more than max_running at once: every recipe builds in parallel
# itself, and a crowd of them on a few cores spent up to twice the processor
# time of the same builds run a few at a time (switching and cache misses).
# One more than the cores keeps them busy while a recipe runs a configure
# script on one.
max_running=${DEPS_RUNNING:-$((jobs + 1))}
declare -A state pid_recipe
for r in "${recipes[@]}"; do
  IFS=: read -r name pkg needs <<<"$r"
  if selected "$name"; then state[$name]=waiting; elif [ -f "$prefix/.stamps/$name" ]; then state[$name]=done; else state[$name]=skipped; fi
done

# ready NEEDS: 0 when all are installed, 1 while one is still to come, 2 when
# one failed or is not being built.
ready() {
  local need result=0
  for need in ${1//,/ }; do
    case ${state[$need]} in
      done) ;;
      failed | skipped) return 2 ;;
      *) result=1 ;;
    esac
  done
  return $result
}

running=0
failed=0
while :; do
  for r in "${recipes[@]}"; do
    IFS=: read -r name pkg needs <<<"$r"
    [ "${state[$name]}" = waiting ] || continue
    ready "$needs" && status=0 || status=$?
    if [ $status -eq 2 ]; then
      log "$name: not built, a library it needs was not"
      state[$name]=failed
      failed=1
    elif [ $status -eq 0 ] && [ $running -lt "$max_running" ]; then
      run_recipe "$name" "$pkg" &
      pid_recipe[$!]=$name
      state[$name]=running
      running=$((running + 1))
    fi
  done
  [ $running -gt 0 ] || break
  finished=
  wait -n -p finished "${!pid_recipe[@]}" && status=0 || status=$?
  name=${pid_recipe[$finished]}
  unset "pid_recipe[$finished]"
  running=$((running - 1))
  if [ $status -eq 0 ]; then state[$name]=done; else state[$name]=failed; failed=1; fi
done
for name in "${!state[@]}"; do
  [ "${state[$name]}" = waiting ] && { log "$name: not built, it needs a recipe that is not listed"; failed=1; }
done
[ $failed -eq 0 ] || { log "dependency build failed"; exit 1; }

[ -n "${DEPS_ONLY:-}" ] && { echo "$prefix"; exit 0; }
touch "$prefix/.complete"
rm -rf "$work"
echo "$prefix"
