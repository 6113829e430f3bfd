#!/usr/bin/env bash
# Installs what is missing, builds the dependencies (cached) and configures
# and builds Corvanta into build/. Extra arguments go to the CMake build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/install-host-packages.sh
prefix=$(deps/build-deps.sh)
export CORVANTA_DEPS_PREFIX=$prefix

if [ ! -f build/build.ninja ] || ! grep -q "CORVANTA_DEPS_PREFIX:PATH=$prefix\$" build/CMakeCache.txt 2>/dev/null; then
  cmake -S . -B build -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/deps/toolchain-mingw.cmake" \
    -DCORVANTA_DEPS_PREFIX:PATH="$prefix" >/dev/null
fi
cmake --build build -j "${JOBS:-$(nproc)}" "$@"
