#!/usr/bin/env bash
# Times `corvanta.exe /sync src dst --mirror --execute --permanent` (under
# Wine, warm wineserver) against `rsync -a --delete src/ dst2/` on a source of
# 100,000 files in 1,000 folders and a target differing by 1% (400 changed,
# 300 new, 300 extra files). The targets are restored before each run
# (untimed) and checked to equal the source after it. Also prints the same
# mirror as a dry run (the comparison and the plan alone), the mirror
# deleting into the recycle bin, a mirror that deletes 100,000 extra files,
# and the planner alone over 1,000,000 generated entries. Last line:
#   sync ratio <corvanta seconds / rsync seconds>
# The trees go to $CORVANTA_BENCH_DATA (default ${TMPDIR:-/tmp}/corvanta-bench)/sync.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

readonly folders=1000
readonly files_per_folder=100

if ! command -v rsync >/dev/null; then
  apt-get install -y rsync >&2
fi
"$root/scripts/build.sh" --target corvanta --target sync_plan_bench >&2
exe="$root/build/corvanta.exe"

data=${CORVANTA_BENCH_DATA:-${TMPDIR:-/tmp}/corvanta-bench}/sync
mkdir -p "$data"
if [ ! -f "$data/.generated" ]; then
  rm -rf "$data/src" "$data/pristine" "$data/extra_only"
  python3 - "$data" "$folders" "$files_per_folder" <<'PY'
import os, sys
data, folders, per = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
src, dst = os.path.join(data, "src"), os.path.join(data, "pristine")
changed = new = extra = 0
for f in range(folders):
    for d in (src, dst):
        os.makedirs(os.path.join(d, "d%04d" % f), exist_ok=True)
    for i in range(per):
        rel = os.path.join("d%04d" % f, "f%03d.txt" % i)
        body = ("%d/%d " % (f, i)).encode() * (1 + i % 50)
        with open(os.path.join(src, rel), "wb") as h:
            h.write(body)
        n = f * per + i
        if n % 250 == 1 and new < 300:      # new in the source
            new += 1
            continue
        with open(os.path.join(dst, rel), "wb") as h:
            h.write(body + (b" old" if n % 250 == 2 and changed < 400 else b""))
        if n % 250 == 2 and changed < 400:
            changed += 1
        elif n % 250 == 3 and extra < 300:  # extra in the target
            with open(os.path.join(dst, rel + ".extra"), "wb") as h:
                h.write(b"extra")
            extra += 1
        # Equal files share their write time, as a copy keeps it.
        st = os.stat(os.path.join(src, rel))
        os.utime(os.path.join(dst, rel), ns=(st.st_atime_ns, st.st_mtime_ns))
# 100,000 extra files for the deleting mirror: an empty source against them.
os.makedirs(os.path.join(data, "empty"), exist_ok=True)
print("generated changed %d new %d extra %d" % (changed, new, extra), file=sys.stderr)
PY
  touch "$data/.generated"
fi

export TZ=${TZ:-UTC}
source "$root/scripts/wine-env.sh"
wine_env_start "$root/build/wineprefix"
wine_env_warm_up
export XDG_DATA_HOME="$data/trash"

win() { echo "Z:$1" | tr '/' '\\'; }
restore() { rsync -a --delete "$data/pristine/" "$1/"; }
same_as_source() { diff -r -q "$data/src" "$1" >/dev/null; }
seconds_of() { local start end; start=$(date +%s.%N); "$@" >/dev/null 2>&1 || true; end=$(date +%s.%N);
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'; }

restore "$data/dst"
# The same run without --execute: what the comparison and the plan cost,
# the rest of the mirror's time is the steps.
dryrun=$(seconds_of wine "$exe" /sync "$(win "$data/src")" "$(win "$data/dst")" --mirror --permanent)
corvanta=$(seconds_of wine "$exe" /sync "$(win "$data/src")" "$(win "$data/dst")" --mirror --execute --permanent)
same_as_source "$data/dst" || { echo "the mirrored target differs from the source" >&2; exit 1; }
restore "$data/dst2"
rsync_s=$(seconds_of rsync -a --delete "$data/src/" "$data/dst2/")
same_as_source "$data/dst2" || { echo "rsync's target differs from the source" >&2; exit 1; }
echo "mirror corvanta $corvanta s rsync $rsync_s s"
echo "mirror dry run (compare and plan) $dryrun s"

restore "$data/dst"
rm -rf "$XDG_DATA_HOME"
recycle=$(seconds_of wine "$exe" /sync "$(win "$data/src")" "$(win "$data/dst")" --mirror --execute)
same_as_source "$data/dst" || { echo "the recycling mirror differs from the source" >&2; exit 1; }
echo "mirror into the recycle bin $recycle s"
rm -rf "$XDG_DATA_HOME"

rsync -a --delete "$data/src/" "$data/doomed/"
deleting=$(seconds_of wine "$exe" /sync "$(win "$data/empty")" "$(win "$data/doomed")" --mirror --execute --permanent)
left=$(find "$data/doomed" -type f | wc -l)
echo "mirror deleting 100000 extra files $deleting s ($left left)"

wine "$root/build/bench/sync_plan_bench.exe" </dev/null | tr -d '\r'

awk -v c="$corvanta" -v r="$rsync_s" 'BEGIN { printf "sync ratio %.2f\n", c / r }'
