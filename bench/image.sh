#!/usr/bin/env bash
# Times showing a 6000x4000 JPEG and PNG with image_bench (under Wine):
# recognition and load, the first draw into a 1200x800 DIB section and a
# second draw at that size; and `convert <file> rgba:/dev/null`, which decodes
# the same file, in the same run. Prints every time (best of the runs) with
# the peak memory, `redraw <seconds>` for the JPEG and, as its last line,
#   image ratio <recognition + load + first draw / convert seconds, JPEG>
# The pictures go to $CORVANTA_BENCH_DATA (default ${TMPDIR:-/tmp}/corvanta-bench)/image
# and are reused.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# Runs of each timing; the best counts.
readonly runs=3
readonly size=6000x4000

"$root/scripts/build.sh" --target image_bench >&2
exe="$root/build/bench/image_bench.exe"

data=${CORVANTA_BENCH_DATA:-${TMPDIR:-/tmp}/corvanta-bench}/image
mkdir -p "$data"
if [ ! -f "$data/picture.png" ]; then
  # Smooth colour with fine grain, as in a photograph.
  convert -size "$size" -seed 7 gradient:'#f0a040-#2050c0' -swirl 90 -attenuate 0.4 +noise Gaussian \
    "$data/picture.ppm"
  convert "$data/picture.ppm" -quality 90 "JPEG:$data/picture.jpg.part"
  convert "$data/picture.ppm" "PNG24:$data/picture.png.part"
  rm "$data/picture.ppm"
  mv "$data/picture.jpg.part" "$data/picture.jpg"
  mv "$data/picture.png.part" "$data/picture.png"
fi
cat "$data/picture.jpg" "$data/picture.png" >/dev/null

export TZ=${TZ:-UTC}
source "$root/scripts/wine-env.sh"
wine_env_start "$root/build/wineprefix"
wine_env_warm_up

seconds_since() {
  awk -v a="$1" -v b="$(date +%s.%N)" 'BEGIN { printf "%.3f", b - a }'
}

smaller() {
  awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'
}

declare -A shown redraw decode
for format in jpg png; do
  file="$data/picture.$format"
  best_line="" best_shown="" best_convert=""
  for ((i = 0; i < runs; i++)); do
    line=$(wine "$exe" "Z:$file" </dev/null | tr -d '\r')
    value=$(awk '/^image / { for (i = 1; i < NF; i++) if ($i == "shown") print $(i + 1) }' <<<"$line")
    if [ -z "$value" ]; then echo "$line" >&2; exit 1; fi
    if [ -z "$best_shown" ] || smaller "$value" "$best_shown"; then best_shown=$value; best_line=$line; fi
    start=$(date +%s.%N)
    convert "$file" rgba:/dev/null
    value=$(seconds_since "$start")
    if [ -z "$best_convert" ] || smaller "$value" "$best_convert"; then best_convert=$value; fi
  done
  echo "$best_line"
  echo "convert_seconds $format $best_convert"
  shown[$format]=$best_shown
  decode[$format]=$best_convert
  redraw[$format]=$(awk '/^image / { for (i = 1; i < NF; i++) if ($i == "redraw") print $(i + 1) }' <<<"$best_line")
done
echo "redraw ${redraw[jpg]}"
awk -v a="${shown[jpg]}" -v b="${decode[jpg]}" 'BEGIN { printf "image ratio %.2f\n", a / b }'
