#!/usr/bin/env bash
# Mirrors made while another program edits a target file through a second
# name (a hard link), as a user would meet it: `corvanta.exe /sync src dst
# --mirror --execute --permanent` under Wine on a target holding one file
# under three names, a1/first.txt, z2/second.txt and z2/second_extra.txt. The plan first
# acts on a1/first.txt (a copy over it, or in the other half of the runs its
# move to a2/first.txt), then copies a large file, then copies over z2/second.txt
# and deletes z2/second_extra.txt. While the large file is copied (its part file
# is there) the host rewrites z2/second.txt in place with other bytes of the same
# size and puts its write time back. No edit may be lost: each run must
# leave z2/second.txt with the edit, refuse its two steps as "changed since the
# comparison", and keep z2/second_extra.txt. Last line:
#   second names: <runs> runs, <edits> edits during the copy, <kept> kept, <lost> lost, <refused> steps refused
# Usage: [CORVANTA_EXE=other.exe] bench/second_names.sh [runs] [large file MiB]   (default 20 runs, 1024 MiB)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
runs=${1:-20}
mib=${2:-1024}

# CORVANTA_EXE runs another build (an older one, to see what it loses).
if [ -n "${CORVANTA_EXE:-}" ]; then
  exe=$CORVANTA_EXE
else
  "$root/scripts/build.sh" --target corvanta >&2
  exe="$root/build/corvanta.exe"
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/corvanta-second-names.XXXXXX")
source "$root/scripts/wine-env.sh"
# The Wine set-up owns the exit trap, and calls this from it.
wine_env_extra_cleanup() { rm -rf "$work"; }
wine_env_start "$root/build/wineprefix"
wine_env_warm_up

python3 - "$exe" "$work" "$runs" "$mib" <<'PY'
import os, subprocess, sys, threading, time

exe, work, runs, mib = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
WHEN = 1700000000
ORIGINAL = b"linked bytes, as compared\n"
EDITED = b"EDITED BYTES, NOT COMPARED\n"[:len(ORIGINAL)]


def win(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def write(path, data, when=None):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    if when is not None:
        os.utime(path, (when, when))


big = os.path.join(work, "big.bin")
with open(big, "wb") as f:
    block = os.urandom(1 << 20)
    for _ in range(mib):
        f.write(block)

edits = kept = refused = lost = 0
for run in range(runs):
    rename = run % 2 == 1
    base = os.path.join(work, "run%02d" % run)
    src, dst = os.path.join(base, "src"), os.path.join(base, "dst")
    # The steps run renames first, then copies in the listing's order, then
    # deletions: a1/first.txt is copied over (or moved to a2/first.txt, the same
    # bytes and time under the same name in another folder) first, then
    # m/large.bin is copied, then z2/second.txt is copied over and z2/second_extra.txt
    # deleted.
    if rename:
        write(os.path.join(src, "a2", "first.txt"), ORIGINAL, WHEN)
    else:
        write(os.path.join(src, "a1", "first.txt"), b"the source's new z\n")
    os.makedirs(os.path.join(src, "m"))
    os.link(big, os.path.join(src, "m", "large.bin"))
    write(os.path.join(src, "z2", "second.txt"), b"the source's new a\n")
    # The target: an old large file (a copy over it runs in the listing's
    # order, between the other two copies), and one file under three names.
    write(os.path.join(dst, "m", "large.bin"), b"an old large file\n")
    first = os.path.join(dst, "a1", "first.txt")
    write(first, ORIGINAL, WHEN)
    os.makedirs(os.path.join(dst, "z2"))
    os.link(first, os.path.join(dst, "z2", "second.txt"))
    os.link(first, os.path.join(dst, "z2", "second_extra.txt"))

    edited = threading.Event()
    done = threading.Event()

    def edit_during_copy():
        folder = os.path.join(dst, "m")
        while not done.is_set():
            parts = [n for n in os.listdir(folder) if ".corvanta-part." in n] if os.path.isdir(folder) else []
            if parts and os.path.getsize(os.path.join(folder, parts[0])) > 0:
                target = os.path.join(dst, "z2", "second.txt")
                before = os.stat(target)
                with open(target, "r+b") as f:
                    f.write(EDITED)
                os.utime(target, ns=(before.st_atime_ns, before.st_mtime_ns))
                # Still copying when the edit was made.
                if any(".corvanta-part." in n for n in os.listdir(folder)):
                    edited.set()
                return
            time.sleep(0.002)

    watcher = threading.Thread(target=edit_during_copy)
    watcher.start()
    # Settings of the run's own (no hash cache), and the listing sorted by
    # name: first.txt, large.bin, second.txt.
    write(os.path.join(base, "corvanta.ini"), b"[NORVO]\nDirOptions=3501\nDirOptionsVersion=2\nHashCache=0\nUpdateCheck=0\n")
    args = ["wine", exe, "/sync", win(src), win(dst), "--mirror", "--execute", "--permanent", "-o", "n"]
    out = subprocess.run(args, cwd=base, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
    done.set()
    watcher.join()
    lines = out.decode("utf-8", "replace").replace("\r\n", "\n").splitlines()
    with open(os.path.join(dst, "z2", "second.txt"), "rb") as f:
        a = f.read()
    extra = os.path.join(dst, "z2", "second_extra.txt")
    step_refused = [l for l in lines if l.startswith("error: ") and "changed since the comparison" in l
                    and ("second" in l)]
    if edited.is_set():
        edits += 1
        if a == EDITED and os.path.exists(extra):
            kept += 1
        else:
            lost += 1
            print("run %d: the edit was lost: %r" % (run, lines[-8:]), file=sys.stderr)
        refused += len(step_refused)
    else:
        print("run %d: the copy ended before the edit; not counted" % run, file=sys.stderr)
    steps = [l.strip() for l in lines if l.startswith("  ")]
    print("run %d (%s): plan %s; %d of its steps refused; %s" % (run, "move" if rename else "copy over", steps,
                                                              len(step_refused), lines[-1] if lines else "no output"),
          file=sys.stderr)
    subprocess.run(["rm", "-rf", base])

print("second names: %d runs, %d edits during the copy, %d kept, %d lost, %d steps refused" %
      (runs, edits, kept, lost, refused))
sys.exit(1 if lost else 0)
PY
