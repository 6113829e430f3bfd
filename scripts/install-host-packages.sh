#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Corvanta need;
# with --fuzzing also those the picture fuzzing needs (bench/fuzz-images.sh):
# clang 14 with its fuzzer and sanitizer runtimes, and LLVM's symbolizer and
# coverage tools; with --archive-corpus those bench/archive_corpus.sh needs
# beside them: uudecode (sharutils) for libarchive's test archives and GNU
# time for each run's peak memory. Does nothing when all of them are present
# already.
set -euo pipefail

packages=(
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
  cmake ninja-build make nasm autoconf automake libtool pkg-config tcl8.6
  dpkg-dev wine wine64 xvfb xauth x11-utils xdotool imagemagick libmagickcore-6.q16-6-extra python3
  libfmt-dev libspdlog-dev libcli11-dev libxxhash-dev libboost-dev googletest
  libarchive-tools zip p7zip-full xxhash
  openssl curl osslsigncode wixl ghostscript xclip
)
fuzzing_packages=(clang-14 libclang-rt-14-dev llvm-14)
archive_corpus_packages=(sharutils time)
case ${1:-} in
  --fuzzing) packages+=("${fuzzing_packages[@]}") ;;
  --archive-corpus) packages+=("${archive_corpus_packages[@]}") ;;
  "") ;;
  *) echo "usage: $0 [--fuzzing | --archive-corpus]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
echo "installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
