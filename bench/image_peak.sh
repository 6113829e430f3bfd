#!/usr/bin/env bash
# What decoding a camera raw and an OpenEXR picture really take, beside what
# their headers account for: image_peak_bench (under Wine) decodes Bayer and
# linear DNGs, one of pixels twice as tall as wide, and an ARRI file of 2 and
# 24 megapixels and a half-float OpenEXR
# file of 8000 x 6000 (bench/image_peak.py), each under an allowance that only
# counts, and prints a line a file with the decode's peak bytes a pixel, the
# header's count a pixel and its kept bitmap's, then what drawing it at a
# pane's size took and the header's count for that. The pictures go to
# $CORVANTA_BENCH_DATA (default ${TMPDIR:-/tmp}/corvanta-bench)/image-peak and
# are reused; their pixels are zeros, the raws' left as holes in the files.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

"$root/scripts/build.sh" --target image_peak_bench >&2
exe="$root/build/bench/image_peak_bench.exe"
data=${CORVANTA_BENCH_DATA:-${TMPDIR:-/tmp}/corvanta-bench}/image-peak
mapfile -t files < <(python3 "$root/bench/image_peak.py" "$data")

export TZ=${TZ:-UTC}
source "$root/scripts/wine-env.sh"
wine_env_start "$root/build/wineprefix"
wine_env_warm_up

for file in "${files[@]}"; do
  wine "$exe" "Z:$file" </dev/null | tr -d '\r'
done
