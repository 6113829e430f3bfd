#!/usr/bin/env python3
"""Kills a mirror run at random moments and checks that no file is ever left
half-written or lost.

Usage: sync_kill_test.py <corvanta.exe> <wine prefix> [--kills N] [--seed S]

Builds a source and a target of a few hundred files (three of 20 to 40 MiB)
with changed, new, extra, renamed and case-renamed entries, and files where
the other tree has a folder of the same name, times one
`/sync --mirror --execute` run, then N times restores the target, starts the
program and kills its process (SIGKILL) after a random delay within that
time. After each kill every target file holds exactly its old or its new
bytes, never a mix or a prefix; every file the two trees share by name is
there, under its name or under the temporary name of a rename in progress;
and nothing outside the target changed. Then an unkilled run exits 0 or 1 and
leaves every expected name in the target with the source's bytes and nothing
else (names compared ignoring case, as Wine resolves them; no temporaries
left). After the last kill one more run exits 0.
"""
import argparse
import hashlib
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

MIB = 1024 * 1024
BIG_FILE_SIZES = (20 * MIB, 30 * MIB, 40 * MIB)
SMALL_FILES = 300
FOLDERS = 12
SWAPS = 4  # names that are a file in one tree and a folder in the other
PART_MARKER = ".corvanta-part."
RUN_TIMEOUT_SECONDS = 600


def digest(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(MIB), b""):
            h.update(block)
    return h.hexdigest()


def files_below(root):
    result = {}
    for folder, _, files in os.walk(root):
        for name in files:
            path = os.path.join(folder, name)
            result[os.path.relpath(path, root)] = path
    return result


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def win(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def write_old(path, data):
    """A target file written well before its source (beyond the 2-second
    tolerance of the quick criterion)."""
    write(path, data)
    an_hour_ago = time.time() - 3600
    os.utime(path, (an_hour_ago, an_hour_ago))


def build_trees(rng, source, target):
    """Source and target with every kind of difference."""
    for i in range(SMALL_FILES):
        rel = os.path.join("d%02d" % (i % FOLDERS), "f%03d.txt" % i)
        body = ("file %d " % i).encode() * rng.randint(1, 400)
        kind = i % 10
        if kind == 0:      # changed
            write(os.path.join(source, rel), body + b" new")
            write_old(os.path.join(target, rel), body + b" old version")
        elif kind == 1:    # new
            write(os.path.join(source, rel), body)
        elif kind == 2:    # extra
            write(os.path.join(target, rel), body)
        elif kind == 3:    # renamed in its folder
            write(os.path.join(source, rel.replace(".txt", "-renamed.txt")), body)
            write(os.path.join(target, rel), body)
        elif kind == 4:    # renamed by case only
            folder, name = os.path.split(rel)
            write(os.path.join(source, folder, name.upper()), body + b" case")
            write_old(os.path.join(target, rel), body + b" case, old")
        else:              # equal
            write(os.path.join(source, rel), body)
            write(os.path.join(target, rel), body)
            shutil.copystat(os.path.join(source, rel), os.path.join(target, rel))
    for n, size in enumerate(BIG_FILE_SIZES):
        rel = os.path.join("big", "b%d.bin" % n)
        write(os.path.join(source, rel), rng.randbytes(size))
        write_old(os.path.join(target, rel), rng.randbytes(size))
    for n in range(SWAPS):
        folder = "d%02d" % (n % FOLDERS)
        write(os.path.join(source, folder, "was-folder%d" % n), b"a file now %d" % n)
        write(os.path.join(target, folder, "was-folder%d" % n, "in.txt"), b"in the folder %d" % n)
        write(os.path.join(target, folder, "was-folder%d" % n, "deeper", "in.txt"), b"deeper %d" % n)
        write(os.path.join(source, folder, "was-file%d" % n, "in.txt"), b"in the folder now %d" % n)
        write(os.path.join(target, folder, "was-file%d" % n), b"a file before %d" % n)


def snapshot(root):
    return {rel.lower(): digest(path) for rel, path in files_below(root).items()}


class Runner:
    def __init__(self, exe, prefix, work):
        self.exe = os.path.abspath(exe)
        self.work = work
        self.env = dict(os.environ, WINEPREFIX=os.path.abspath(prefix), WINEARCH="win64", WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=", TZ="Europe/Berlin",
                        XDG_DATA_HOME=os.path.join(work, "trash"))

    def start(self, source, target):
        return subprocess.Popen(["wine", self.exe, "/sync", win(source), win(target), "--mirror", "--execute"],
                                cwd=self.work, env=self.env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)

    def run(self, source, target):
        done = subprocess.run(["wine", self.exe, "/sync", win(source), win(target), "--mirror", "--execute"],
                              cwd=self.work, env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              timeout=RUN_TIMEOUT_SECONDS)
        self.last_output = done.stdout.decode("utf-8", "replace")
        return done.returncode


def check(condition, message):
    if not condition:
        print("FAILED: " + message)
        sys.exit(1)


def temporaries_of(target, rel):
    """The temporary names in the folder of `rel` that a move of that file
    goes through."""
    folder = os.path.join(target, os.path.dirname(rel))
    prefix = (os.path.basename(rel) + PART_MARKER).lower()
    if not os.path.isdir(folder):
        return []
    return [os.path.join(folder, name) for name in os.listdir(folder) if name.lower().startswith(prefix)]


def check_shared_names(target, old, new, kill, delay):
    """Every file both trees hold by name is in the target after a kill:
    under its name, or under the temporary name of a case-only rename."""
    present = {rel.lower() for rel in files_below(target)}
    for key in sorted(set(old) & set(new)):
        if key in present:
            continue
        whole = [path for path in temporaries_of(target, key) if digest(path) in (old[key], new[key])]
        check(whole, "kill %d after %.2f s: %s is gone" % (kill, delay, key))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("exe")
    parser.add_argument("prefix")
    parser.add_argument("--kills", type=int, default=25)
    parser.add_argument("--seed", type=int, default=None)
    options = parser.parse_args()
    seed = options.seed if options.seed is not None else random.randrange(1 << 30)
    print("seed %d" % seed, flush=True)
    rng = random.Random(seed)

    work = tempfile.mkdtemp(prefix="corvanta-kill-")
    try:
        with open(os.path.join(work, "corvanta.ini"), "w") as f:
            f.write("[NORVO]\nHashCache=0\nUpdateCheck=0\n")
        source = os.path.join(work, "src")
        pristine = os.path.join(work, "pristine")
        target = os.path.join(work, "dst")
        bystander = os.path.join(work, "bystander")
        build_trees(rng, source, pristine)
        write(os.path.join(bystander, "keep.txt"), b"must not change")
        old = snapshot(pristine)
        new = snapshot(source)
        outside_before = (snapshot(source), snapshot(bystander))
        runner = Runner(options.exe, options.prefix, work)

        shutil.copytree(pristine, target, copy_function=shutil.copy2)
        began = time.monotonic()
        code = runner.run(source, target)
        whole = time.monotonic() - began
        print("one full run: %.2f s, exit %d" % (whole, code), flush=True)
        check(code in (0, 1), "a full run exits 0 or 1, got %d:\n%s" % (code, runner.last_output))

        for kill in range(options.kills):
            shutil.rmtree(target)
            shutil.copytree(pristine, target, copy_function=shutil.copy2)
            delay = rng.uniform(0, whole)
            process = runner.start(source, target)
            time.sleep(delay)
            if process.poll() is None:
                os.kill(process.pid, signal.SIGKILL)
            process.wait(timeout=RUN_TIMEOUT_SECONDS)
            for rel, path in files_below(target).items():
                if PART_MARKER in os.path.basename(path):
                    continue
                key = rel.lower()
                value = digest(path)
                check(value in (old.get(key), new.get(key)),
                      "kill %d after %.2f s: %s holds neither its old nor its new bytes" % (kill, delay, rel))
            check_shared_names(target, old, new, kill, delay)
            check((snapshot(source), snapshot(bystander)) == outside_before,
                  "kill %d: something outside the target changed" % kill)

            # The next run mends what the killed one left half done.
            code = runner.run(source, target)
            check(code in (0, 1), "kill %d: the run after it exits 0 or 1, got %d:\n%s" % (
                kill, code, runner.last_output))
            leftovers = [name for _, dirs, files in os.walk(target) for name in dirs + files if PART_MARKER in name]
            check(not leftovers, "kill %d: temporaries left: %r" % (kill, leftovers[:5]))
            mended = snapshot(target)
            missing = sorted(set(new) - set(mended))
            check(not missing, "kill %d after %.2f s: missing after the next run: %r" % (kill, delay, missing[:5]))
            check(mended == new, "kill %d: the target equals the source after the next run:\n%s" % (
                kill, runner.last_output))
        print("%d kills, every file whole and every name back after the next run" % options.kills, flush=True)

        code = runner.run(source, target)
        check(code == 0, "one more run exits 0, got %d:\n%s" % (code, runner.last_output))
        print("ok")
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
