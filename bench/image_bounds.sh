#!/usr/bin/env bash
# Peak memory and time of /report on image files made to cost the decoder far
# more than their bytes (huge thumbnails, deep pixels, files cut short, OpenEXR
# headers that claim much, JPEG 2000 code-blocks and tiles, animations of many
# frames, camera raws, a JPEG XR of many tiles), each against a copy with a
# byte appended, on texts of a camera raw's size, and on genuine pairs at the
# bound (bench/image_bounds.py prints a line a file).
# CORVANTA_COMPARE_EXE=<another corvanta.exe> runs that program too, file by
# file in the same run, in the first columns (e.g. a build from before a
# change). Inputs go to $CORVANTA_BENCH_DATA (default
# ${TMPDIR:-/tmp}/corvanta-bench)/image-bounds and are reused; a run is stopped
# after $IMAGE_BOUNDS_LIMIT seconds (default 120). The JPEG XR is made with
# JxrEncApp (Debian's libjxr-tools) when it is installed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

"$root/scripts/build.sh" --target corvanta >&2
data=${CORVANTA_BENCH_DATA:-${TMPDIR:-/tmp}/corvanta-bench}/image-bounds
mkdir -p "$data"
limit=${IMAGE_BOUNDS_LIMIT:-120}

export TZ=${TZ:-UTC}
source "$root/scripts/wine-env.sh"
wine_env_start "$root/build/wineprefix"
wine_env_warm_up

programs=()
if [ -n "${CORVANTA_COMPARE_EXE:-}" ]; then
  echo "program 1: $CORVANTA_COMPARE_EXE"
  programs+=("$CORVANTA_COMPARE_EXE")
fi
programs+=("$root/build/corvanta.exe")
echo "program ${#programs[@]}: $root/build/corvanta.exe"
python3 "$root/bench/image_bounds.py" "$data" "$limit" "${programs[@]}"
