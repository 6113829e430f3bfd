#!/usr/bin/env bash
# Times `corvanta.exe /sync src dst --mirror --execute --permanent` (under
# Wine, warm wineserver) against `rsync -a --delete src/ dst2/` on a source of
# 100,000 files in 1,000 folders and a target differing by 1% (400 changed,
# 300 new, 300 extra files). The targets are restored before each run
# (untimed) and checked to equal the source after it. Also prints the same
# mirror as a dry run (the comparison and the plan alone), the mirror
# deleting into the recycle bin, a mirror that deletes 100,000 extra files,
# a mirror that moves 1,000 files of 64 KiB into other folders (each read to
# confirm it still holds what was compared) against the same mirror copying
# them into a target without them, and the planner alone over 1,000,000
# generated entries. Last line:
#   sync ratio <corvanta seconds / rsync seconds>
# The trees go to $CORVANTA_BENCH_DATA (default ${TMPDIR:-/tmp}/corvanta-bench)/sync.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

readonly folders=1000
readonly files_per_folder=100
readonly moved_folders=10
readonly moved_per_folder=100
readonly moved_bytes=65536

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
if [ ! -f "$data/.generated-moves" ]; then
  rm -rf "$data/moves"
  python3 - "$data/moves" "$moved_folders" "$moved_per_folder" "$moved_bytes" <<'PY'
import os, sys
root, folders, per, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
# Each file has a name of its own: moved-file detection pairs it with the one
# file of that name in another folder.
for f in range(folders):
    for side, folder in (("src", "new%02d" % f), ("pristine", "old%02d" % f), ("bare", "old%02d" % f)):
        os.makedirs(os.path.join(root, side, folder), exist_ok=True)
    for i in range(per):
        name = "m%02d_%03d.bin" % (f, i)
        body = os.urandom(size)
        for side, folder in (("src", "new%02d" % f), ("pristine", "old%02d" % f)):
            path = os.path.join(root, side, folder, name)
            with open(path, "wb") as h:
                h.write(body)
            os.utime(path, (1700000000, 1700000000))
# No hash cache: every run reads the moved pairs as a first run does.
with open(os.path.join(root, "corvanta.ini"), "w") as h:
    h.write("[NORVO]\nHashCache=0\nUpdateCheck=0\n")
PY
  touch "$data/.generated-moves"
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

moves=$data/moves
moved=$((moved_folders * moved_per_folder))
mirror_moves() { (cd "$moves" && wine "$exe" /sync "$(win "$moves/src")" "$(win "$moves/$1")" --mirror "${@:2}"); }
rsync -a --delete "$moves/pristine/" "$moves/dst/"
moves_dry=$(seconds_of mirror_moves dst --permanent)
moving=$(seconds_of mirror_moves dst --execute --permanent)
same_as() { diff -r -q "$moves/src" "$1" >/dev/null; }
same_as "$moves/dst" || { echo "the moving mirror differs from the source" >&2; exit 1; }
grep -q "executed: .* $moved renamed" "$moves"/sync/sync_*.log ||
  { echo "the moving mirror did not rename all $moved files" >&2; exit 1; }
rm -rf "$moves/sync"
rsync -a --delete "$moves/bare/" "$moves/dst/"
copies_dry=$(seconds_of mirror_moves dst --permanent)
copying=$(seconds_of mirror_moves dst --execute --permanent)
same_as "$moves/dst" || { echo "the copying mirror differs from the source" >&2; exit 1; }
rm -rf "$moves/sync"
echo "mirror moving $moved files $moving s (dry run $moves_dry s), copying them $copying s (dry run $copies_dry s)"

wine "$root/build/bench/sync_plan_bench.exe" </dev/null | tr -d '\r'

awk -v c="$corvanta" -v r="$rsync_s" 'BEGIN { printf "sync ratio %.2f\n", c / r }'
