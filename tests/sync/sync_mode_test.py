#!/usr/bin/env python3
"""The /sync mode of the built program, run under Wine from the host.

Usage: sync_mode_test.py <corvanta.exe> <wine prefix> <case> [<hash_cache_helper.exe>]

Each case works in its own temporary folder holding a corvanta.ini, the
source and target trees, and the default log folder "sync".
"""
import fcntl
import hashlib
import json
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import threading
from contextlib import closing

EXE = None
PREFIX = None
HELPER = None  # hash_cache_helper.exe: another copy holding the hash cache's write lock
TIMEOUT_SECONDS = 300
VERSION_LINE = "Corvanta /sync (2.0)"
USAGE = ("usage: Corvanta /sync <left> <right> (--mirror | --update) [--execute] [--content] [--reverify] "
         "[--permanent] [--log <file>] [compare flags]")
# Folder flags of the settings file: look in subfolders, detect renames,
# ignore name case (the program's defaults), and the same without ignoring case.
DIR_OPTIONS_DEFAULT = 0x0DAD
DIR_OPTIONS_CASE_SENSITIVE = 0x0DAD & ~0x80


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def win(path):
    """Wine's drive form of a host path: Z: is the Unix root."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def snapshot(root):
    """Every file and folder below root with a hash of its bytes."""
    state = {}
    for folder, dirs, files in os.walk(root):
        for d in dirs:
            state[os.path.relpath(os.path.join(folder, d), root) + "/"] = "dir"
        for f in files:
            path = os.path.join(folder, f)
            with open(path, "rb") as h:
                state[os.path.relpath(path, root)] = hashlib.sha256(h.read()).hexdigest()
    return state


def folded(state):
    return {k.lower(): v for k, v in state.items()}


WINE_START_ATTEMPTS = 3
# fcntl's requests for the capacity of a pipe (Linux), and the smallest one.
F_SETPIPE_SZ = 1031
F_GETPIPE_SZ = 1032
PIPE_PAGE = 4096


class Workspace:
    def __init__(self, dir_options=DIR_OPTIONS_DEFAULT, hash_cache=False):
        self.root = tempfile.mkdtemp(prefix="corvanta-sync-")
        self.src = os.path.join(self.root, "src")
        self.dst = os.path.join(self.root, "dst")
        os.makedirs(self.src)
        os.makedirs(self.dst)
        with open(os.path.join(self.root, "corvanta.ini"), "w") as f:
            f.write("[NORVO]\nDirOptions=%d\nDirOptionsVersion=2\nHashCache=%d\nUpdateCheck=0\n" % (
                dir_options, 1 if hash_cache else 0))

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def env(self):
        return dict(os.environ, WINEPREFIX=PREFIX, WINEARCH="win64", WINEDEBUG="-all",
                    WINEDLLOVERRIDES="mscoree,mshtml=", TZ="Europe/Berlin",
                    XDG_DATA_HOME=os.path.join(self.root, "trash"))

    def run(self, *args):
        # Under load Wine sometimes fails before the program runs, with its
        # own exit status 1 and nothing on standard output, where the program
        # always writes its header first: such a start is made again.
        for attempt in range(WINE_START_ATTEMPTS):
            done = subprocess.run(["wine", EXE] + list(args), cwd=self.root, env=self.env(), stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, timeout=TIMEOUT_SECONDS)
            if done.returncode != 1 or done.stdout:
                break
            print("note: Wine ended before the program wrote anything (%r); started again" %
                  done.stderr.decode("utf-8", "replace")[-200:])
        out = done.stdout.decode("utf-8", "replace")
        check("\r\n" in out or out == "", "stdout lines end in CR LF")
        return done.returncode, out.replace("\r\n", "\n").splitlines()

    def sync_watched(self, on_line, *options):
        """Runs /sync, calling on_line with each line of its output as it
        comes; returns the exit code and the lines."""
        process = subprocess.Popen(["wine", EXE, "/sync", win(self.src), win(self.dst)] + list(options),
                                   cwd=self.root, env=self.env(), stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL)
        lines = []
        try:
            for raw in process.stdout:
                line = raw.decode("utf-8", "replace").rstrip("\r\n")
                lines.append(line)
                on_line(line)
            code = process.wait(timeout=TIMEOUT_SECONDS)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
        return code, lines

    def sync_held(self, hold_at, work, *options):
        """Runs /sync and, once a line starting with hold_at has come, stops
        reading its output and calls work: the run is held there by its own
        output for as long as what it writes next is more than the pipe
        takes. Returns the exit code, the lines and the pipe's capacity."""
        process = subprocess.Popen(["wine", EXE, "/sync", win(self.src), win(self.dst)] + list(options),
                                   cwd=self.root, env=self.env(), stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL)
        fd = process.stdout.fileno()
        fcntl.fcntl(fd, F_SETPIPE_SZ, PIPE_PAGE)
        capacity = fcntl.fcntl(fd, F_GETPIPE_SZ)
        lines, pending, held = [], b"", False
        try:
            while True:
                # One byte at a time up to the line held at, so that nothing
                # after it is taken from the pipe before the work is done.
                chunk = os.read(fd, 1 if not held else 65536)
                if not chunk:
                    break
                pending += chunk
                while b"\n" in pending:
                    raw, pending = pending.split(b"\n", 1)
                    line = raw.decode("utf-8", "replace").rstrip("\r")
                    lines.append(line)
                    if not held and line.startswith(hold_at):
                        held = True
                        work()
            code = process.wait(timeout=TIMEOUT_SECONDS)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
        check(held, "the run wrote no line starting with %r: %r" % (hold_at, lines))
        return code, lines, capacity

    def logs(self):
        folder = os.path.join(self.root, "sync")
        return sorted(os.listdir(folder)) if os.path.isdir(folder) else []

    def only_log(self):
        names = self.logs()
        check(len(names) == 1, "one log, got %r" % names)
        check(re.fullmatch(r"sync_\d{8}_\d{6}\.log", names[0]) is not None, "log name %r" % names[0])
        with open(os.path.join(self.root, "sync", names[0]), "rb") as f:
            data = f.read()
        check(not data.startswith(b"\xef\xbb\xbf"), "log has no byte-order mark")
        check(b"\r" not in data, "log lines end in LF alone")
        return data.decode().splitlines()

    def sync(self, *options):
        return self.run("/sync", win(self.src), win(self.dst), *options)

    def hide(self, path):
        """Sets the hidden attribute as a user would, with Windows' attrib."""
        env = dict(os.environ, WINEPREFIX=PREFIX, WINEARCH="win64", WINEDEBUG="-all",
                   WINEDLLOVERRIDES="mscoree,mshtml=")
        subprocess.run(["wine", "attrib", "+h", win(path)], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=TIMEOUT_SECONDS, check=True)


class DriveAlias:
    """A drive letter of the Wine prefix onto a folder, made as a user makes
    one: a link in the prefix's dosdevices folder."""

    LETTERS = "qponmlkjih"

    def __init__(self, folder):
        dosdevices = os.path.join(PREFIX, "dosdevices")
        for letter in self.LETTERS:
            self.link = os.path.join(dosdevices, letter + ":")
            if not os.path.lexists(self.link):
                break
        else:
            raise Failure("no free drive letter in %s" % dosdevices)
        os.symlink(os.path.abspath(folder), self.link)
        self.root = letter.upper() + ":\\"

    def __enter__(self):
        return self

    def __exit__(self, *error):
        os.unlink(self.link)


def free_drive_letter():
    for letter in DriveAlias.LETTERS:
        if not os.path.lexists(os.path.join(PREFIX, "dosdevices", letter + ":")):
            return letter
    raise Failure("no free drive letter in the prefix")


def device(path):
    """The device form of a Windows path, which names the same file."""
    return "\\\\.\\" + path


def temporaries_below(root):
    return [name for _, dirs, files in os.walk(root) for name in dirs + files if name.endswith(".tmp")]


def expect_lines(lines, expected):
    check(lines == expected, "lines differ:\n got: %r\nwant: %r" % (lines, expected))


def header(ws, mode, criterion="quick", execute=False, permanent=False):
    return [VERSION_LINE,
            "mode=%s criterion=%s execute=%s permanent=%s" % (
                mode, criterion, "yes" if execute else "no (dry-run)", "yes" if permanent else "no (recycle bin)"),
            'left ="%s"' % win(ws.src), 'right="%s"' % win(ws.dst)]


def small_trees(ws):
    write(os.path.join(ws.src, "same.txt"), "same")
    write(os.path.join(ws.dst, "same.txt"), "same")
    shutil.copystat(os.path.join(ws.src, "same.txt"), os.path.join(ws.dst, "same.txt"))
    write(os.path.join(ws.src, "changed.txt"), "new content")
    write(os.path.join(ws.dst, "changed.txt"), "old")
    write(os.path.join(ws.src, "New", "n.txt"), "12345")
    write(os.path.join(ws.dst, "Extra", "x.txt"), "x")


def case_dry_run_lines(ws):
    small_trees(ws)
    before = snapshot(ws.dst)
    code, out = ws.sync("--mirror")
    expected = header(ws, "mirror") + [
        "plan: 1 mkdir, 0 rename, 1 copy-new, 1 copy-changed, 2 delete, 0 skip (16 bytes to copy)",
        '  mkdir   "New"',
        '  copy    "changed.txt" (11 bytes)',
        '  copynew "New\\n.txt" (5 bytes)',
        '  delete  "Extra\\x.txt"',
        '  delete  "Extra"',
        "dry-run: no changes were made (--execute to apply)",
        "exit=1"]
    check(code == 1, "dry run exits 1, got %d" % code)
    expect_lines(sorted(out[5:9]), sorted(expected[5:9]))
    expect_lines(out[:5] + out[9:], expected[:5] + expected[9:])
    expect_lines(ws.only_log(), out)
    check(snapshot(ws.dst) == before, "a dry run leaves the target as it was")


def case_names_with_control_characters(ws):
    """A name may hold control characters (Wine lists a host's as they are):
    each is shown as <XX> on the console and in the log, so every step and
    every error is one line and no escape sequence reaches the terminal.
    Windows cannot make such a name, so each copy is an error."""
    names = {"red\x1b[31mname.txt": "red<1B>[31mname.txt", "new\nline.txt": "new<0A>line.txt",
             "tab\there.txt": "tab<09>here.txt", "bell\x07\x7f.txt": "bell<07><7F>.txt"}
    for name in names:
        write(os.path.join(ws.src, name), "1")
    for options, expected in ((["--mirror"], 1), (["--mirror", "--execute", "--permanent"], 2)):
        code, out = ws.sync(*options)
        check(code == expected, "%r exits %d, got %d: %r" % (options, expected, code, out))
        controls = [line for line in out if any(ord(c) < 0x20 or 0x7f <= ord(c) < 0xa0 for c in line)]
        check(not controls, "no control character on the console: %r" % controls)
        steps = sorted(line for line in out if line.startswith("  "))
        expect_lines(steps, sorted('  copynew "%s" (1 bytes)' % shown for shown in names.values()))
        if expected == 2:
            errors = sorted(line for line in out if line.startswith("error: "))
            expect_lines(errors, sorted('error: "%s\\%s": Error (123): Invalid name.' % (win(ws.dst), shown)
                                        for shown in names.values()))
        logs = ws.logs()
        with open(os.path.join(ws.root, "sync", logs[-1]), "rb") as f:
            expect_lines(f.read().decode("utf-8", "strict").splitlines(), out)
        for name in logs:
            os.remove(os.path.join(ws.root, "sync", name))
    check(snapshot(ws.dst) == {}, "nothing is written")


def case_execute_then_nothing_to_do(ws):
    small_trees(ws)
    code, out = ws.sync("--mirror", "--execute", "--permanent")
    check(code == 1, "a run without errors exits 1, got %d: %r" % (code, out))
    expect_lines(out[-2:], ["executed: 1 dirs created, 2 files copied (16 bytes), 0 renamed, 2 deleted, 0 skipped, "
                            "0 errors", "exit=1"])
    check(out[:4] == header(ws, "mirror", execute=True, permanent=True), "header %r" % out[:4])
    check(snapshot(ws.dst) == snapshot(ws.src), "the target equals the source")
    code, out = ws.sync("--mirror", "--execute", "--permanent")
    check(code == 0, "the next run exits 0, got %d: %r" % (code, out))
    expect_lines(out[4:], ["plan: 0 mkdir, 0 rename, 0 copy-new, 0 copy-changed, 0 delete, 0 skip (0 bytes to copy)",
                           "no differences - nothing to do", "exit=0"])


def case_errors_exit_two(ws):
    small_trees(ws)
    locked = os.path.join(ws.dst, "changed.txt")
    os.chmod(locked, 0o444)  # Wine shows a file without write permission as read-only
    code, out = ws.sync("--mirror", "--execute", "--permanent")
    check(code == 2, "a run with errors exits 2, got %d: %r" % (code, out))
    expect_lines(out[-3:], [
        "executed: 1 dirs created, 1 files copied (5 bytes), 0 renamed, 2 deleted, 0 skipped, 1 errors",
        'error: "%s\\changed.txt": Error (5): Access denied.' % win(ws.dst), "exit=2"])


def case_update_keeps_extras(ws):
    small_trees(ws)
    code, out = ws.sync("--update", "--execute")
    check(code == 1, "exit 1, got %d: %r" % (code, out))
    check(os.path.exists(os.path.join(ws.dst, "Extra", "x.txt")), "update deletes nothing")
    with open(os.path.join(ws.dst, "changed.txt")) as f:
        check(f.read() == "new content", "update copies changed files")


def case_bad_input(ws):
    small_trees(ws)
    write(os.path.join(ws.root, "archive.zip"), b"PK\x05\x06" + b"\0" * 18)
    os.makedirs(os.path.join(ws.src, "inner"), exist_ok=True)
    before = snapshot(ws.dst)
    missing = win(os.path.join(ws.root, "missing"))
    cases = [
        ([win(ws.src), win(ws.dst)], ["invalid arguments: one of --mirror or --update is required", USAGE]),
        ([win(ws.src), win(ws.dst), "--mirror", "--update"],
         ["invalid arguments: --mirror and --update are mutually exclusive", USAGE]),
        ([win(ws.src), win(ws.dst), "--mirror", "--log"], ["invalid arguments: --log needs a file argument", USAGE]),
        ([win(ws.src), "--mirror", "--execute"], ["expected exactly 2 folder arguments, got 1"]),
        ([win(ws.src), win(ws.dst), win(ws.root), "--mirror"], None),
        ([win(ws.src), missing, "--mirror"],
         ['not a folder: "%s" (archives are view-only and cannot be a sync root)' % missing]),
        ([win(ws.src), win(os.path.join(ws.root, "archive.zip")), "--mirror"],
         ['not a folder: "%s" (archives are view-only and cannot be a sync root)' %
          win(os.path.join(ws.root, "archive.zip"))]),
        ([win(ws.src), win(ws.dst), "--mirror", "-q"], None),
        ([win(os.path.join(ws.src, "inner")), win(ws.src), "--mirror", "--execute", "--permanent"],
         ['roots overlap: "%s" and "%s" (the same folder, or one inside the other)' % (
             win(os.path.join(ws.src, "inner")), win(ws.src))]),
        ([win(ws.dst), win(os.path.join(ws.dst, "Extra")), "--mirror", "--execute", "--permanent"],
         ['roots overlap: "%s" and "%s" (the same folder, or one inside the other)' % (
             win(ws.dst), win(os.path.join(ws.dst, "Extra")))]),
        ([win(ws.dst), win(ws.dst) + "\\", "--mirror", "--execute"], None),
        # The system's own prefix names the folder "\\?\" names.
        ([win(os.path.join(ws.src, "inner")), "\\??\\" + win(ws.src), "--mirror", "--execute", "--permanent"],
         ['roots overlap: "%s" and "%s" (the same folder, or one inside the other)' % (
             win(os.path.join(ws.src, "inner")), "\\??\\" + win(ws.src))]),
    ]
    src_before = snapshot(ws.src)
    for args, want in cases:
        code, out = ws.run("/sync", *args)
        check(code == 3, "%r exits 3, got %d: %r" % (args, code, out))
        check(out[0] == VERSION_LINE and out[-1] == "exit=3", "%r: %r" % (args, out))
        if want is not None:
            expect_lines(out[1:-1], want)
        elif len(args) == 4 and args[2] == win(ws.root):
            check(out[1].startswith("invalid arguments: ") or out[1] == "expected exactly 2 folder arguments, got 3",
                  "three folders: %r" % out)
        else:
            check(len(out) == 3 and (out[1].startswith("invalid arguments: ") or out[1].startswith("roots overlap: ")),
                  "%r: %r" % (args, out))
        check(snapshot(ws.dst) == before and snapshot(ws.src) == src_before, "%r changed a tree" % args)


def case_detail_cap(ws):
    for i in range(10003):
        write(os.path.join(ws.src, "f%05d.txt" % i), "")
    code, out = ws.sync("--update")
    check(code == 1, "exit 1, got %d" % code)
    check(out[4] == "plan: 0 mkdir, 0 rename, 10003 copy-new, 0 copy-changed, 0 delete, 0 skip (0 bytes to copy)",
          out[4])
    steps = [l for l in out if l.startswith("  ")]
    check(len(steps) == 10001, "10000 step lines and the cap line, got %d" % len(steps))
    check(steps[-1] == "  ... and 3 more actions (detail capped at 10000)", steps[-1])


def case_log_pruning_and_option(ws):
    small_trees(ws)
    folder = os.path.join(ws.root, "sync")
    os.makedirs(folder)
    for i in range(33):
        write(os.path.join(folder, "sync_20000101_0000%02d.log" % i), "old")
    write(os.path.join(folder, "sync_20000101_000099.log.77.tmp"), "killed")
    write(os.path.join(folder, "Sync_19990101_000000.log"), "not ours")
    write(os.path.join(folder, "sync_19990101_000000.txt"), "not ours")
    code, out = ws.sync("--mirror")
    names = ws.logs()
    ours = [n for n in names if n.startswith("sync_") and (n.endswith(".log") or n.endswith(".tmp"))]
    check(len(ours) == 30, "30 logs kept, got %d" % len(ours))
    check("sync_20000101_000004.log" not in names and "sync_20000101_000005.log" in names,
          "the five oldest are pruned: %r" % names)
    check("sync_20000101_000099.log.77.tmp" in names, "newer temporaries stay")
    check("Sync_19990101_000000.log" in names and "sync_19990101_000000.txt" in names, "other names stay")
    check(len([n for n in names if n.endswith(".tmp")]) == 1, "this run's temporary got its final name")
    # A log given on the command line: relative to the current folder, no pruning.
    code, out = ws.sync("--mirror", "--log", "given\\my.log")
    with open(os.path.join(ws.root, "given", "my.log"), "rb") as f:
        check(f.read().decode().splitlines() == out, "the given log holds the lines")
    code, out = ws.sync("--mirror", "-log=joined.log")
    check(os.path.exists(os.path.join(ws.root, "joined.log")), "the joined form names the log")
    check(len([n for n in ws.logs() if n.startswith("sync_") and (n.endswith(".log") or n.endswith(".tmp"))]) == 30,
          "given logs prune nothing: %r" % ws.logs())


def case_case_only_names(ws_factory):
    # Without ignore-case pairing: one file under two spellings.
    ws = ws_factory(DIR_OPTIONS_CASE_SENSITIVE)
    try:
        write(os.path.join(ws.src, "A.TXT"), "source content")
        write(os.path.join(ws.dst, "a.txt"), "old")
        write(os.path.join(ws.src, "Docs", "x.txt"), "x")
        write(os.path.join(ws.src, "Docs", "y.txt"), "y")
        write(os.path.join(ws.dst, "docs", "x.txt"), "x")
        shutil.copystat(os.path.join(ws.src, "Docs", "x.txt"), os.path.join(ws.dst, "docs", "x.txt"))
        write(os.path.join(ws.dst, "docs", "z.txt"), "z")
        code, out = ws.sync("--mirror", "--execute", "--permanent")
        check(code == 1, "exit 1, got %d: %r" % (code, out))
        check(folded(snapshot(ws.dst)) == folded(snapshot(ws.src)), "mirror keeps one object per name: %r" % out)
    finally:
        ws.close()
    ws = ws_factory(DIR_OPTIONS_CASE_SENSITIVE)
    try:
        write(os.path.join(ws.src, "A.TXT"), "source content")
        write(os.path.join(ws.dst, "a.txt"), "old")
        code, out = ws.sync("--update", "--execute")
        check(code == 1, "exit 1, got %d: %r" % (code, out))
        state = folded(snapshot(ws.dst))
        check(state == folded(snapshot(ws.src)), "update copies onto the existing file: %r %r" % (state, out))
    finally:
        ws.close()
    # Default settings: the folders differ in case, their file moved and changed.
    ws = ws_factory(DIR_OPTIONS_DEFAULT)
    try:
        write(os.path.join(ws.src, "Sub", "a.txt"), "changed content")
        write(os.path.join(ws.dst, "sub", "A.TXT"), "old content!!")
        code, out = ws.sync("--mirror", "--execute", "--permanent")
        check(code == 1, "exit 1, got %d: %r" % (code, out))
        check(folded(snapshot(ws.dst)) == folded(snapshot(ws.src)), "moved file kept: %r" % out)
    finally:
        ws.close()


def case_link_in_target(ws):
    outside = os.path.join(ws.root, "outside")
    write(os.path.join(outside, "a.txt"), "outside")
    os.symlink("../outside", os.path.join(ws.dst, "sub"))
    write(os.path.join(ws.src, "sub", "a.txt"), "would overwrite")
    write(os.path.join(ws.src, "sub", "b.txt"), "new")
    before = snapshot(outside)
    code, out = ws.sync("--mirror", "--execute", "--permanent")
    check(code == 1, "exit 1, got %d: %r" % (code, out))
    check(snapshot(outside) == before, "nothing outside the target changed: %r" % out)
    check(os.path.islink(os.path.join(ws.dst, "sub")), "the link stays")


LINK_NOT_ENTERED = " (link not followed - not entered, contents not compared)"


def case_link_not_followed(ws):
    # A target folder that is a link to an empty folder, and one that leads
    # back to the target itself; on both sides, links to the root, to folders
    # above it (its parent, the folder above that, the file system's root)
    # and into the tree: the mirror enters none, and says so, and none has the
    # run list what lies above the root.
    empty = os.path.join(ws.root, "empty")
    os.makedirs(empty)
    write(os.path.join(ws.src, "docs", "a.txt"), "a")
    os.symlink("../empty", os.path.join(ws.dst, "docs"))
    os.symlink(".", os.path.join(ws.dst, "loop"))
    out_of_the_scan = {"self": ".", "up": "..", "far": "../..", "disk": "/", "beside": "docs"}
    for root in (ws.src, ws.dst):
        for name, target in out_of_the_scan.items():
            os.symlink(target, os.path.join(root, name))
    skipped = ["docs", "loop"] + list(out_of_the_scan)
    for options in (["--mirror"], ["--mirror", "--execute", "--permanent"], ["--update", "--execute"]):
        code, out = ws.sync(*options)
        check(code == 1, "%r: exit 1, got %d: %r" % (options, code, out))
        check("%d folders not entered (links not followed): skipped, their contents not compared" % len(skipped)
              in out, "%r: the summary counts them: %r" % (options, out))
        for name in skipped:
            line = '  skip    "%s"' % name + LINK_NOT_ENTERED
            check(line in out, "%r: %r in %r" % (options, line, out))
        check(out[-2:] == [NOTHING_DONE % len(skipped), "exit=1"], "%r: %r" % (options, out))
        check(os.listdir(empty) == [] and os.path.islink(os.path.join(ws.dst, "docs")), "nothing was written")


def case_renamed_pairs(ws):
    # Pairs found by rename detection, of one size and time: only those whose
    # contents are equal are renamed, the others copied and deleted.
    stamp = (1700000000, 1700000000)
    pairs = [("config.prod.json", "config.test.json", '{"db":"prod-server-01"}', '{"db":"test-server-01"}'),
             ("invoice_april.pdf", "invoice_march.pdf", "%PDF april 0417", "%PDF march 0312"),
             (os.path.join("a", "a.txt"), os.path.join("a", "b.txt"), "left text", "rght text"),
             (os.path.join("moved", "report.doc"), os.path.join("old", "report.doc"), "same bytes", "same bytes"),
             (os.path.join("pics", "photo_01_edited.jpg"), os.path.join("pics", "photo_01.jpg"), "JFIF same",
              "JFIF same")]
    for new, old, new_bytes, old_bytes in pairs:
        write(os.path.join(ws.src, new), new_bytes)
        write(os.path.join(ws.dst, old), old_bytes)
        os.utime(os.path.join(ws.src, new), stamp)
        os.utime(os.path.join(ws.dst, old), stamp)
    code, out = ws.sync("--mirror")
    check(code == 1, "a dry run with work exits 1, got %d: %r" % (code, out))
    check("renamed/moved files compared by content: 2 of 5 found equal (only those are renamed)" in out, "%r" % out)
    for line in ['  rename  "old\\report.doc" -> "moved\\report.doc"', '  rename  "pics\\photo_01.jpg" -> "pics\\photo_01_edited.jpg"',
                 '  copynew "config.prod.json" (23 bytes)', '  delete  "config.test.json"',
                 '  copynew "invoice_april.pdf" (15 bytes)', '  delete  "invoice_march.pdf"',
                 '  copynew "a\\a.txt" (9 bytes)', '  delete  "a\\b.txt"']:
        check(line in out, "%r in %r" % (line, out))
    code, out = ws.sync("--mirror", "--execute", "--permanent")
    check(code == 1 and out[-2].endswith(" 0 errors"), "a run without errors exits 1, got %d: %r" % (code, out))
    check(snapshot(ws.dst) == snapshot(ws.src), "the target holds the source's bytes under every name: %r" % out)
    code, out = ws.sync("--mirror", "--execute", "--permanent")
    check(code == 0 and out[-2:] == ["no differences - nothing to do", "exit=0"], "%r" % out)


def case_content_criterion(ws):
    write(os.path.join(ws.src, "same-size.txt"), "AAAA")
    write(os.path.join(ws.dst, "same-size.txt"), "BBBB")
    shutil.copystat(os.path.join(ws.src, "same-size.txt"), os.path.join(ws.dst, "same-size.txt"))
    write(os.path.join(ws.src, "equal.txt"), "same")
    write(os.path.join(ws.dst, "equal.txt"), "same")
    os.utime(os.path.join(ws.dst, "equal.txt"), (1e9, 1e9))
    code, out = ws.sync("--mirror", "--content")
    check(out[1] == "mode=mirror criterion=content execute=no (dry-run) permanent=no (recycle bin)", out[1])
    check('  copy    "same-size.txt" (4 bytes)' in out and not any("equal.txt" in l for l in out), "%r" % out)
    code, out = ws.sync("--mirror", "--reverify")
    check(out[1] == "mode=mirror criterion=content (reverify) execute=no (dry-run) permanent=no (recycle bin)", out[1])
    code, out = ws.sync("--mirror")
    check('  copy    "equal.txt" (4 bytes)' in out and not any("same-size.txt" in l for l in out),
          "the quick criterion goes by the dates: %r" % out)


NOT_ENTERED = " (hidden or system folder - not entered, contents not compared)"
NOTHING_DONE = "nothing done - %d skipped entries were not compared: the folders may still differ"


def case_folders_not_entered(ws):
    # A hidden folder in the source only, one in the target only, and one
    # inside a target folder that is otherwise to go.
    write(os.path.join(ws.src, ".dotdir", "in.txt"), "never looked at")
    ws.hide(os.path.join(ws.src, ".dotdir"))
    write(os.path.join(ws.dst, "old hidden", "keep.txt"), "kept")
    ws.hide(os.path.join(ws.dst, "old hidden"))
    write(os.path.join(ws.dst, "gone", "x.txt"), "x")
    write(os.path.join(ws.dst, "gone", ".hid", "keep too.txt"), "kept too")
    ws.hide(os.path.join(ws.dst, "gone", ".hid"))
    code, out = ws.sync("--mirror", "--execute", "--permanent")
    check(code == 1, "a run without errors exits 1, got %d: %r" % (code, out))
    check("plan: 0 mkdir, 0 rename, 0 copy-new, 0 copy-changed, 1 delete, 4 skip (0 bytes to copy)" in out, "%r" % out)
    check("3 folders not entered (hidden or system): skipped, their contents not compared" in out, "%r" % out)
    for line in ['  skip    ".dotdir"' + NOT_ENTERED, '  skip    "old hidden"' + NOT_ENTERED,
                 '  skip    "gone\\.hid"' + NOT_ENTERED, '  skip    "gone" (holds a folder not entered - kept)',
                 '  delete  "gone\\x.txt"']:
        check(line in out, "%r in %r" % (line, out))
    check(out[-2:] == ["executed: 0 dirs created, 0 files copied (0 bytes), 0 renamed, 1 deleted, 4 skipped, "
                       "0 errors", "exit=1"], "%r" % out[-2:])
    check(not os.path.exists(os.path.join(ws.dst, ".dotdir")), "no empty copy of a folder that is not filled")
    check(set(snapshot(ws.dst)) == {"old hidden/", "old hidden/keep.txt", "gone/", "gone/.hid/",
                                    "gone/.hid/keep too.txt"}, "%r" % snapshot(ws.dst))
    # The next run has nothing it may do, and says what it did not compare:
    # what it skipped is never "nothing to do".
    code, out = ws.sync("--mirror", "--execute", "--permanent")
    check(code == 1, "exit 1, got %d: %r" % (code, out))
    check(out[-2:] == [NOTHING_DONE % 4, "exit=1"], "%r" % out)


AT_LEVEL_LIMIT = " (folder level limit reached - not entered, contents not compared)"
# Folder levels /sync looks into below its roots.
SYNC_LEVELS = 64


def case_tree_deeper_than_the_level_limit(ws):
    # 70 levels of one-letter folders keep the deepest file within MAX_PATH.
    deep = os.path.join(ws.src, *["d"] * 70)
    write(os.path.join(deep, "deep.txt"), "seventy levels down")
    write(os.path.join(ws.src, "top.txt"), "top")
    limit_folder = "\\".join(["d"] * (SYNC_LEVELS + 1))
    code, out = ws.sync("--mirror")
    check(code == 1, "a dry run with work exits 1, got %d: %r" % (code, out))
    check("1 folders not entered (folder level limit reached): skipped, their contents not compared" in out,
          "the run says it did not see the whole tree: %r" % out)
    check('  skip    "%s"' % limit_folder + AT_LEVEL_LIMIT in out, "the folder is named: %r" % out)
    mkdirs = [line for line in out if line.startswith("  mkdir")]
    check(len(mkdirs) == SYNC_LEVELS, "folders are made down to the limit only: %r" % mkdirs)
    check("plan: %d mkdir, 0 rename, 1 copy-new, 0 copy-changed, 0 delete, 1 skip (3 bytes to copy)" % SYNC_LEVELS
          in out, "%r" % out)
    code, out = ws.sync("--mirror", "--execute", "--permanent")
    check(code == 1, "a run without errors exits 1, got %d: %r" % (code, out))
    # Everything the run could see agrees now; it still does not claim that
    # the trees are in sync.
    code, out = ws.sync("--mirror", "--execute", "--permanent")
    check(code == 1, "exit 1, got %d: %r" % (code, out))
    check(out[-2:] == [NOTHING_DONE % 1, "exit=1"], "%r" % out)
    check(not os.path.exists(os.path.join(ws.dst, *["d"] * (SYNC_LEVELS + 1))), "no empty copy of the folder")


def case_dot_folders_like_windows(ws):
    # Under Wine a dot name is no hidden attribute: the folders are entered
    # and copied like any other, as on Windows.
    write(os.path.join(ws.src, ".config", "app.ini"), "a=1")
    write(os.path.join(ws.src, ".github", "workflows", "ci.yml"), "on: push")
    write(os.path.join(ws.dst, ".config", "app.ini"), "a=0 old")
    write(os.path.join(ws.dst, ".cache", "junk.bin"), "junk")
    code, out = ws.sync("--mirror", "--execute", "--permanent")
    check(code == 1, "exit 1, got %d: %r" % (code, out))
    check(out[-2].endswith(" 0 errors"), "%r" % out)
    check(snapshot(ws.dst) == snapshot(ws.src), "the target equals the source: %r" % out)


def overlap_line(left, right):
    return 'roots overlap: "%s" and "%s" (the same folder, or one inside the other)' % (left, right)


def case_roots_under_another_name(ws):
    write(os.path.join(ws.src, "top.txt"), "top")
    write(os.path.join(ws.src, "inner", "precious.txt"), "precious")
    write(os.path.join(ws.dst, "other.txt"), "other")
    before = (snapshot(ws.src), snapshot(ws.dst))
    with DriveAlias(os.path.join(ws.src, "inner")) as inner, DriveAlias(ws.dst) as target:
        for left, right in ((win(ws.src), inner.root), (inner.root, win(ws.src)),
                            (win(os.path.join(ws.src, "inner")), inner.root)):
            code, out = ws.run("/sync", left, right, "--mirror", "--execute", "--permanent")
            check(code == 3, "%s and %s exit 3, got %d: %r" % (left, right, code, out))
            expect_lines(out[-2:], [overlap_line(left, right), "exit=3"])
            check((snapshot(ws.src), snapshot(ws.dst)) == before, "%s and %s changed a tree" % (left, right))
        # Another drive onto a separate folder is no overlap.
        code, out = ws.run("/sync", win(ws.src), target.root, "--mirror")
        check(code == 1, "a drive onto another folder plans as usual, got %d: %r" % (code, out))


SPELLING_FORMS = ("plain", "separator", "extended")


def spelt(path, ending, form):
    """A root typed with `ending` at the end of its name: as it is, with a
    separator after it, or in the form Windows takes as it stands."""
    if form == "plain":
        return win(path) + ending
    if form == "separator":
        return win(path) + ending + "\\"
    return "\\\\?\\" + win(path) + ending


def folder_opened(path, ending, form, twin):
    """The folder the system opens for a root so typed, as the header names
    it and where it lies on the host; None when it opens none. A plain path
    loses the end of its last name; a separator after it or the prefix keeps
    it (Wine drops a dot before a separator, where Windows keeps the name
    whole, and opens the folder without it)."""
    if form == "plain" or (form == "separator" and ending == "."):
        return win(path), path
    if not twin:
        return None
    return "\\\\?\\" + win(path) + ending, path + ending


def case_roots_spelt_with_their_ends(ws_factory):
    """A root whose name ends in a space, a dot or " . ", typed as it is, with
    a separator after it or with the prefix that takes it as it stands, beside
    a folder of the name without that end or alone: /report and /sync list,
    change and name one folder, the one the system opens for what was typed,
    and never the other. A spelling that opens none is no folder."""
    for ending in (" ", ".", " . "):
        for form in SPELLING_FORMS:
            for twin in (True, False):
                ws = ws_factory()
                twins = (ws.src + ending, ws.dst + ending)
                try:
                    write_at(os.path.join(ws.src, "a.txt"), "plain source", 1700000000)
                    write(os.path.join(ws.dst, "z.txt"), "plain target")
                    if twin:
                        # Same name, size and time as the plain source's, other bytes.
                        write_at(os.path.join(twins[0], "a.txt"), "twin sources", 1700000000)
                        write(os.path.join(twins[0], "t.txt"), "twin only")
                        write(os.path.join(twins[1], "y.txt"), "twin target")
                    where = "%r%s" % (spelt(ws.src, ending, form), " beside its twin" if twin else " alone")
                    left, right = spelt(ws.src, ending, form), spelt(ws.dst, ending, form)
                    source = folder_opened(ws.src, ending, form, twin)
                    target = folder_opened(ws.dst, ending, form, twin)
                    before = {path: snapshot(path) for path in (ws.src, ws.dst) + (twins if twin else ())}

                    out_file = os.path.join(ws.root, "r.json")
                    code, out = ws.run("/report", left, right, "--out", win(out_file), "--include-equal")
                    if source is None:
                        check(code == 3 and any(line.startswith("compare failed") for line in out),
                              "%s: /report opens nothing, exit 3: %r" % (where, out))
                    else:
                        check(code == 1, "%s: /report exits 1, got %d: %r" % (where, code, out))
                        check('left ="%s"' % source[0] in out and 'right="%s"' % target[0] in out,
                              "%s: /report names the folders opened: %r" % (where, out))
                        with open(out_file, encoding="utf-8") as f:
                            doc = json.load(f)
                        check(doc["left"]["root"] == source[0] and doc["right"]["root"] == target[0],
                              "%s: the report's roots %r" % (where, (doc["left"]["root"], doc["right"]["root"])))
                        listed = tuple(sorted(e[side]["path"] for e in doc["entries"] if e[side] is not None)
                                       for side in ("left", "right"))
                        want = (sorted(os.listdir(source[1])), sorted(os.listdir(target[1])))
                        check(listed == want, "%s: the report lists the folders opened: %r, want %r" % (
                            where, listed, want))

                    code, out = ws.run("/sync", left, right, "--mirror", "--execute", "--permanent")
                    if source is None:
                        check(code == 3, "%s: /sync opens nothing, exit 3, got %d: %r" % (where, code, out))
                        expect_lines(out[-2:], ['not a folder: "%s" (archives are view-only and cannot be a sync '
                                                'root)' % left, "exit=3"])
                        check({path: snapshot(path) for path in before} == before, "%s: nothing changed" % where)
                        continue
                    check(code == 1, "%s: /sync exits 1, got %d: %r" % (where, code, out))
                    check('left ="%s"' % source[0] in out and 'right="%s"' % target[0] in out,
                          "%s: /sync names the folders opened: %r" % (where, out))
                    executed = [line for line in out if line.startswith("executed: ")]
                    check(len(executed) == 1 and executed[0].endswith(" 0 skipped, 0 errors") and
                          not any(line.startswith(("skipped: ", "error: ")) for line in out),
                          "%s: every step done: %r" % (where, out[-6:]))
                    check(snapshot(target[1]) == snapshot(source[1]), "%s: the folder opened is mirrored" % where)
                    for path in before:
                        if path != target[1]:
                            check(snapshot(path) == before[path], "%s: %r is left as it was" % (where, path))
                finally:
                    for path in twins:
                        shutil.rmtree(path, ignore_errors=True)
                    ws.close()


def case_twin_roots_ending_in_a_space(ws):
    """Roots "W\\R " (typed with a separator after it, which keeps the space)
    and "W\\R" are two folders: each way round, one is mirrored into the
    other and the other is left as it was. A folder inside either is still
    refused as lying inside it."""
    spaced = os.path.join(ws.root, "W", "R ")
    plain = os.path.join(ws.root, "W", "R")
    for forward in (True, False):
        shutil.rmtree(os.path.join(ws.root, "W"), ignore_errors=True)
        write(os.path.join(spaced, "a.txt"), "spaced a")
        write(os.path.join(spaced, "inner", "s.txt"), "spaced s")
        write(os.path.join(plain, "b.txt"), "plain b")
        source, target = (spaced, plain) if forward else (plain, spaced)
        typed = {spaced: win(spaced) + "\\", plain: win(plain)}
        before = snapshot(source)
        code, out = ws.run("/sync", typed[source], typed[target], "--mirror", "--execute", "--permanent")
        where = "%r into %r" % (typed[source], typed[target])
        check(code == 1, "%s: mirrored, exit 1, got %d: %r" % (where, code, out))
        check(not any("roots overlap" in line for line in out), "%s: no overlap: %r" % (where, out))
        check(snapshot(target) == before and snapshot(source) == before,
              "%s: the target is the source's copy and the source is as it was" % where)
    for inside in (os.path.join(spaced, "inner"), os.path.join(plain, "inner")):
        outer = spaced if inside.startswith(spaced) else plain
        os.makedirs(inside, exist_ok=True)
        before = {path: snapshot(path) for path in (spaced, plain)}
        code, out = ws.run("/sync", win(outer) + "\\", win(inside), "--mirror", "--execute", "--permanent")
        check(code == 3 and any("roots overlap" in line for line in out),
              "%r holds %r: refused, exit 3, got %d: %r" % (outer, inside, code, out))
        check({path: snapshot(path) for path in before} == before, "nothing changed")


def case_read_only_log_kept(ws):
    """A --log naming a read-only file does not replace it (Windows refuses
    to, and so does the program under Wine): the run ends as it would, says
    where its lines are, and the file keeps its bytes."""
    write(os.path.join(ws.src, "a.txt"), "a")
    log = os.path.join(ws.root, "kept.log")
    write(log, "someone's read-only file")
    os.chmod(log, 0o444)
    try:
        code, out = ws.run("/sync", win(ws.src), win(ws.dst), "--mirror", "--log", win(log))
        check(code == 1, "a dry run with work exits 1, got %d: %r" % (code, out))
        with open(log, "rb") as f:
            check(f.read() == b"someone's read-only file", "the read-only file keeps its bytes")
        said = [line for line in out if line.startswith('the log "') and "kept.log\" could not take its name" in line]
        check(len(said) == 1, "the console says the log could not take its name: %r" % out[-3:])
        kept = [name for name in os.listdir(ws.root) if name.startswith("kept.log.") and name.endswith(".tmp")]
        check(len(kept) == 1, "the lines stay in the temporary file: %r" % os.listdir(ws.root))
        with open(os.path.join(ws.root, kept[0]), encoding="utf-8") as f:
            check(f.read().endswith("exit=1\n"), "the temporary file holds the whole log")
    finally:
        os.chmod(log, 0o644)


def case_contents_read_from_the_folder_opened(ws_factory):
    """A target whose name ends in a space, kept by a separator after it or by
    the prefix that takes it as it stands, beside a twin of the name without
    the space or alone: its files are read and cached as that folder's, never
    the twin's. The twin holds the source's bytes under one size and time,
    so a read or a cache row of the twin's file calls the pair identical and
    loses the update."""
    when = 1700000000
    for form in ("separator", "extended"):
        for twin in (True, False):
            ws = ws_factory(hash_cache=True)
            where = "%s%s" % (form, " beside its twin" if twin else " alone")
            target = ws.dst + " "
            try:
                write_at(os.path.join(ws.src, "a.txt"), "NEW", when)
                write_at(os.path.join(target, "a.txt"), "OLD", when)
                if twin:
                    write_at(os.path.join(ws.dst, "a.txt"), "NEW", when)
                    # The twin's rows are in the cache first.
                    code, out = content_report(ws, win(ws.src), win(ws.dst))
                    check(code == 0, "%s: the twin equals the source (%d): %r" % (where, code, out))
                right = spelt(ws.dst, " ", form)
                for reverify in (["--reverify"], []):
                    code, out = ws.run("/report", win(ws.src), right, "--out", win(os.path.join(ws.root, "r.json")),
                                       "--content", *reverify)
                    check(code == 1 and any(line.startswith("1 items: 1 different,") for line in out),
                          "%s %r: /report reads the folder opened (%d): %r" % (where, reverify, code, out))
                code, out = ws.run("/sync", win(ws.src), right, "--mirror", "--content", "--execute", "--permanent")
                check(code == 1 and '  copy    "a.txt" (3 bytes)' in out,
                      "%s: /sync --content copies into the folder opened (%d): %r" % (where, code, out))
                with open(os.path.join(target, "a.txt"), "rb") as f:
                    check(f.read() == b"NEW", "%s: the update reached the folder opened" % where)
                code, out = ws.run("/sync", win(ws.src), right, "--mirror", "--content")
                check(code == 0 and "no differences - nothing to do" in out,
                      "%s: then nothing is left to do (%d): %r" % (where, code, out))
                if twin:
                    with open(os.path.join(ws.dst, "a.txt"), "rb") as f:
                        check(f.read() == b"NEW", "%s: the twin is left as it was" % where)
            finally:
                shutil.rmtree(target, ignore_errors=True)
                ws.close()


def case_names_ending_so_at_every_level(ws_factory):
    """Names ending in a dot or a space below the roots, in a folder and at
    the file, beside twins of the names without those ends and alone:
    /report --content reads and /sync mirrors each file under its own name.
    And a mask in a root whose name ends in a space (typed as it is: the
    space is kept before a separator): /report lists and reads that folder,
    never its twin, which holds the source's bytes under the same size and
    time."""
    when = 1700000000
    listed = (os.path.join("d.", "f.txt"), os.path.join("e ", "g.txt "), os.path.join("d.", "e ", "h.txt."))
    for twin in (True, False):
        ws = ws_factory()
        where = "beside twins" if twin else "alone"
        try:
            for name in listed:
                write_at(os.path.join(ws.src, name), "NEW", when)
                write_at(os.path.join(ws.dst, name), "OLD", when)
                if twin:
                    bare = os.path.join(*(part.rstrip(". ") for part in name.split(os.sep)))
                    for root in (ws.src, ws.dst):
                        write_at(os.path.join(root, bare), "NEW", when)
            code, out = ws.run("/report", win(ws.src), win(ws.dst), "--out", win(os.path.join(ws.root, "r.json")),
                               "--content")
            check(code == 1, "%s: /report finds differences (%d): %r" % (where, code, out))
            with open(os.path.join(ws.root, "r.json"), encoding="utf-8") as f:
                doc = json.load(f)
            different = sorted(e["left"]["path"] for e in doc["entries"]
                               if e["status"] == "different" and not e["directory"])
            check(different == sorted(name.replace(os.sep, "\\") for name in listed),
                  "%s: the files listed differ, their twins do not: %r" % (where, different))
            before = snapshot(ws.src)
            code, out = ws.run("/sync", win(ws.src), win(ws.dst), "--mirror", "--content", "--execute",
                               "--permanent")
            check(code == 1 and any(line.endswith(" 0 skipped, 0 errors") for line in out),
                  "%s: /sync copies each file listed (%d): %r" % (where, code, out))
            check(snapshot(ws.dst) == before and snapshot(ws.src) == before,
                  "%s: the target is the source, the twins as they were" % where)
        finally:
            ws.close()

    ws = ws_factory()
    target = ws.dst + " "
    try:
        write_at(os.path.join(ws.src, "a.txt"), "NEW", when)
        write_at(os.path.join(target, "a.txt"), "OLD", when)
        write(os.path.join(target, "only here.txt"), "only")
        write_at(os.path.join(ws.dst, "a.txt"), "NEW", when)
        out_file = os.path.join(ws.root, "r.json")
        code, out = ws.run("/report", win(os.path.join(ws.src, "*.txt")), win(os.path.join(target, "*.txt")),
                           "--out", win(out_file), "--content", "--include-equal")
        check(code == 1, "a mask in a root ending in a space: /report finds differences (%d): %r" % (code, out))
        with open(out_file, encoding="utf-8") as f:
            doc = json.load(f)
        rows = sorted((e["status"], (e["left"] or e["right"])["path"]) for e in doc["entries"])
        check(rows == [("different", "a.txt"), ("onlyRight", "only here.txt")],
              "the folder ending in a space is listed and read: %r" % rows)
    finally:
        shutil.rmtree(target, ignore_errors=True)
        ws.close()


def case_deep_tree_mirrored(ws):
    """A tree whose paths pass 300 characters is mirrored whole: each step
    asks where its handles lie at any length (Wine's own call gives up past
    260 characters), into the recycle bin too, and the next run finds
    nothing to do."""
    levels = []
    while len(win(os.path.join(ws.dst, *levels))) < 320:
        levels.append("level %d %s" % (len(levels), "x" * 40))
    write(os.path.join(ws.src, *levels, "deep.txt"), "deep file")
    write(os.path.join(ws.src, *levels, "changed.txt"), "new bytes")
    write(os.path.join(ws.src, levels[0], "upper.txt"), "upper")
    write(os.path.join(ws.dst, *levels, "changed.txt"), "old")
    write(os.path.join(ws.dst, *levels, "extra", "gone.txt"), "gone")
    write(os.path.join(ws.dst, *levels[:-1], "stale.txt"), "stale")
    for options in (["--permanent"], []):
        code, out = ws.sync("--mirror", "--execute", *options)
        check(code == 1, "%r: a deep mirror exits 1, got %d: %r" % (options, code, out))
        executed = [line for line in out if line.startswith("executed: ")]
        check(len(executed) == 1 and executed[0].endswith(" 0 skipped, 0 errors"),
              "%r: every step done: %r" % (options, out[-6:]))
        check(snapshot(ws.dst) == snapshot(ws.src), "%r: the target equals the source" % options)
        code, out = ws.sync("--mirror", "--execute", *options)
        check(code == 0 and out[-2:] == ["no differences - nothing to do", "exit=0"],
              "%r: the next run has nothing to do, got %d: %r" % (options, code, out[-3:]))
        write(os.path.join(ws.dst, *levels, "again", "gone.txt"), "gone")
        write(os.path.join(ws.src, *levels, "added.txt"), "added")


def case_log_inside_a_tree(ws):
    small_trees(ws)
    write(os.path.join(ws.src, "inner", "i.txt"), "inner")
    before = (snapshot(ws.src), snapshot(ws.dst))
    with DriveAlias(os.path.join(ws.src, "inner")) as inner:
        logs = [(win(os.path.join(ws.src, "same.txt")), win(ws.src)),
                (win(os.path.join(ws.dst, "new", "run.log")), win(ws.dst)),
                ("src\\run.log", win(ws.src)),
                (inner.root + "run.log", win(ws.src)),
                # The device form of a drive path is that path, no share.
                (device(win(os.path.join(ws.src, "same.txt"))), win(ws.src)),
                (device(win(os.path.join(ws.dst, "new", "run.log"))), win(ws.dst))]
        for log, compared in logs:
            for options in (["--mirror"], ["--mirror", "--execute"], ["--update", "--mirror"]):
                code, out = ws.sync(*options, "--log", log)
                check(code == 3, "--log %s %r exits 3, got %d: %r" % (log, options, code, out))
                refused = ['--log refused: "%s" is or lies inside "%s", which is compared (nothing was written)' % (
                    log, compared), "exit=3"]
                # Only the comparison shows where a drive letter leads; a run
                # that ends before it writes no log there.
                if log.startswith(inner.root) and "--update" in options:
                    refused = [USAGE, "exit=3"]
                expect_lines(out[-2:], refused)
                check((snapshot(ws.src), snapshot(ws.dst)) == before, "--log %s %r changed a tree" % (log, options))
                check(not temporaries_below(ws.root), "--log %s left %r" % (log, temporaries_below(ws.root)))
    check(ws.logs() == [], "no default log either: %r" % ws.logs())


def case_log_nowhere_or_unmade(ws):
    """A log whose folders cannot be opened cannot be shown to lie outside
    the trees and is refused; one that cannot be made is said."""
    small_trees(ws)
    before = (snapshot(ws.src), snapshot(ws.dst))
    nowhere = free_drive_letter().upper() + ":\\nowhere\\run.log"
    for log in (nowhere, device(nowhere)):
        code, out = ws.sync("--mirror", "--execute", "--log", log)
        check(code == 3, "--log %s exits 3, got %d: %r" % (log, code, out))
        expect_lines(out[-2:], ['--log refused: none of the folders of "%s" can be opened, so it cannot be shown to '
                                'lie outside the compared folders (nothing was written)' % log, "exit=3"])
        check((snapshot(ws.src), snapshot(ws.dst)) == before, "--log %s changed a tree" % log)
    write(os.path.join(ws.root, "a-file"), "no folder")
    unmade = win(os.path.join(ws.root, "a-file", "sub", "run.log"))
    code, out = ws.sync("--mirror", "--log", unmade)
    check(code == 1, "a log that cannot be made stops nothing, got %d: %r" % (code, out))
    said = [line for line in out if line.startswith('the log "%s" cannot be written: ' % unmade)]
    check(len(said) == 1 and out[-1] == "exit=1", "it is said once and the run ends: %r" % out)
    check(ws.logs() == [], "no default log in its place: %r" % ws.logs())


LOG_REFUSED = '--log refused: "%s" %s (nothing was written)'
LOG_INSIDE = "is or lies inside \"%s\", which is compared"
LOG_STREAM = 'names a stream of a file ("name:stream"), not a file of its own'
LOG_LITERAL = ('is an extended-length path ("\\\\?\\" or "\\??\\"), which Windows takes as it stands, with a \'/\', '
               'an empty, "." or ".." element, or a name ending in a dot or a space')
LOG_DEVICE = "names no file on a drive, share or volume"


def case_log_spellings(ws):
    """The system's own "\\??\\" prefix names what "\\\\?\\" names, so a log
    spelt with it inside a tree is refused; a stream part, an extended path
    that Windows would take as it stands, and a device name are refused
    wherever they lead. Nothing is written, in a dry run or not."""
    small_trees(ws)
    before = (snapshot(ws.src), snapshot(ws.dst))
    # The trash folder is the test's own (where Wine may make it on start).
    listed = lambda: sorted(name for name in os.listdir(ws.root) if name != "trash")
    names = listed()
    same = win(os.path.join(ws.src, "same.txt"))
    cases = [
        ("\\??\\" + same, LOG_INSIDE % win(ws.src)),
        ("\\??\\" + win(os.path.join(ws.dst, "new", "run.log")), LOG_INSIDE % win(ws.dst)),
        (same + "::$DATA", LOG_STREAM),
        (same + ":alt", LOG_STREAM),
        ("\\??\\" + same + "::$DATA", LOG_STREAM),
        (win(os.path.join(ws.root, "outside.log")) + ":alt", LOG_STREAM),
        ("\\\\?\\" + win(ws.root) + "\\dst\\..\\src\\run.log", LOG_LITERAL),
        ("\\\\?\\" + win(ws.root) + "\\src/run.log", LOG_LITERAL),
        ("\\\\?\\" + same + ".", LOG_LITERAL),
        ("\\\\?\\GLOBALROOT\\??\\" + same, LOG_DEVICE),
    ]
    for log, reason in cases:
        for options in (["--mirror"], ["--mirror", "--execute", "--permanent"]):
            code, out = ws.sync(*options, "--log", log)
            check(code == 3, "--log %s %r exits 3, got %d: %r" % (log, options, code, out))
            expect_lines(out[-2:], [LOG_REFUSED % (log, reason), "exit=3"])
            check((snapshot(ws.src), snapshot(ws.dst)) == before, "--log %s %r changed a tree" % (log, options))
            check(listed() == names, "--log %s wrote %r" % (log, listed()))
    # A tree given in that form holds what its plain path holds.
    source = "\\??\\" + win(ws.src)
    log = win(os.path.join(ws.src, "run.log"))
    code, out = ws.run("/sync", source, win(ws.dst), "--mirror", "--execute", "--log", log)
    check(code == 3, "--log %s in %s exits 3, got %d: %r" % (log, source, code, out))
    expect_lines(out[-2:], [LOG_REFUSED % (log, LOG_INSIDE % source), "exit=3"])
    check((snapshot(ws.src), snapshot(ws.dst)) == before and listed() == names, "--log %s wrote" % log)


def plan_steps(out):
    return sorted(line for line in out if line.startswith("  "))


def case_copy_counts(ws):
    """A copy is new when its target name holds no file: a pair found by
    rename detection whose contents differ is copied to a name the target
    does not have (and its old name deleted), and counts and reads so."""
    write(os.path.join(ws.src, "a.txt"), "aaa\n")
    write(os.path.join(ws.src, "b.txt"), "bbbb\n")
    write(os.path.join(ws.dst, "zzz.txt"), "zz\n")
    code, out = ws.sync("--mirror")
    check(code == 1, "exit 1, got %d: %r" % (code, out))
    expect_lines(out[4:5], ["plan: 0 mkdir, 0 rename, 2 copy-new, 0 copy-changed, 1 delete, 0 skip (9 bytes to copy)"])
    expect_lines(plan_steps(out), ['  copynew "a.txt" (4 bytes)', '  copynew "b.txt" (5 bytes)', '  delete  "zzz.txt"'])
    for name in ("a.txt", "b.txt", "zzz.txt"):
        os.remove(os.path.join(ws.src if name != "zzz.txt" else ws.dst, name))
    # 100 files new under names close to old ones, 100 changed in place.
    copied = 0
    for i in range(100):
        draft = "draft %02d new\n" % i
        changed = "changed %02d on the left\n" % i
        write(os.path.join(ws.src, "draft_%02d.txt" % i), draft)
        write(os.path.join(ws.dst, "draft_%02d.old.txt" % i), "draft %02d old text\n" % i)
        write(os.path.join(ws.src, "chg_%02d.txt" % i), changed)
        write(os.path.join(ws.dst, "chg_%02d.txt" % i), "changed %02d\n" % i)
        copied += len(draft) + len(changed)
    code, out = ws.sync("--mirror")
    check(code == 1, "exit 1, got %d: %r" % (code, out))
    expect_lines(out[4:5], ["plan: 0 mkdir, 0 rename, 100 copy-new, 100 copy-changed, 100 delete, 0 skip "
                            "(%d bytes to copy)" % copied])
    steps = plan_steps(out)
    check(['  copynew "draft_%02d.txt" (%d bytes)' % (i, len("draft %02d new\n" % i)) for i in range(100)] ==
          [line for line in steps if line.startswith("  copynew ")], "every draft is a new copy: %r" % steps)
    check(['  copy    "chg_%02d.txt" (%d bytes)' % (i, len("changed %02d on the left\n" % i)) for i in range(100)] ==
          [line for line in steps if line.startswith("  copy    ")], "every changed file is a copy: %r" % steps)
    code, out = ws.sync("--mirror", "--execute", "--permanent")
    expect_lines(out[-2:], ["executed: 0 dirs created, 200 files copied (%d bytes), 0 renamed, 100 deleted, "
                            "0 skipped, 0 errors" % copied, "exit=1"])
    check(snapshot(ws.dst) == snapshot(ws.src), "the target equals the source")


class Immutable:
    """A folder that takes no new entry, not even from root: the host's
    immutable flag (Wine keeps no read-only attribute on a folder, and
    Windows lets files be made in one that has it)."""

    def __init__(self, folder):
        self.folder = folder

    def __enter__(self):
        done = subprocess.run(["chattr", "+i", self.folder], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.set = done.returncode == 0
        self.why = done.stderr.decode("utf-8", "replace").strip()
        return self

    def __exit__(self, *error):
        if self.set:
            subprocess.run(["chattr", "-i", self.folder], check=True)


def case_unwritable_settings_folder(ws):
    """A settings folder that takes no log folder stops nothing: the log
    that cannot be made is said once, and the run ends with the code it
    would have had, a dry run and a mirror alike."""
    small_trees(ws)

    def runs_without_its_log(where):
        code, out = ws.sync("--mirror")
        check(code == 1, "%s: a dry run exits 1, got %d: %r" % (where, code, out))
        said = [line for line in out if line.startswith('the log "') and " cannot be written: " in line]
        check(len(said) == 1, "%s: said once: %r" % (where, out))
        expect_lines(out[-2:], ["dry-run: no changes were made (--execute to apply)", "exit=1"])

    # A file where the log folder would go.
    write(os.path.join(ws.root, "sync"), "not a folder")
    runs_without_its_log("a file named sync")
    os.remove(os.path.join(ws.root, "sync"))
    with Immutable(ws.root) as folder:
        if not folder.set:
            print("note: the settings folder could not be made immutable here (%s): that part is not run"
                  % folder.why)
            return
        runs_without_its_log("an immutable settings folder")
        code, out = ws.sync("--mirror", "--execute", "--permanent")
        check(code == 1 and out[-2].endswith(" 0 errors"), "the mirror runs, got %d: %r" % (code, out))
        check(len([line for line in out if " cannot be written: " in line]) == 1, "said once: %r" % out)
        check(not os.path.exists(os.path.join(ws.root, "sync")), "no log folder")
    check(snapshot(ws.dst) == snapshot(ws.src), "the target equals the source")


def case_device_form_target(ws):
    """A target spelt in the device form is the local folder it names: mirrored
    like any other, no network path whose deletions would be permanent."""
    small_trees(ws)
    target = device(win(ws.dst))
    code, out = ws.run("/sync", win(ws.src), target, "--mirror", "--execute")
    check(code == 1, "exit 1, got %d: %r" % (code, out))
    check(out[:4] == header(ws, "mirror", execute=True)[:3] + ['right="%s"' % target], "header %r" % out[:4])
    check(not any("network" in line for line in out), "no network note: %r" % out)
    check(snapshot(ws.dst) == snapshot(ws.src), "the target equals the source: %r" % out)


def case_file_and_folder_swapped(ws_factory):
    for options in (["--permanent"], []):
        ws = ws_factory()
        try:
            write(os.path.join(ws.src, "x"), "a file now")
            write(os.path.join(ws.dst, "x", "a.txt"), "in the folder")
            write(os.path.join(ws.dst, "x", "deeper", "b.txt"), "deeper")
            write(os.path.join(ws.src, "y", "c.txt"), "in the folder now")
            write(os.path.join(ws.src, "y", "sub", "d.txt"), "deeper now")
            write(os.path.join(ws.dst, "y"), "a file before")
            write(os.path.join(ws.src, "Z"), "case too")
            write(os.path.join(ws.dst, "z", "e.txt"), "e")
            code, out = ws.sync("--mirror", "--execute", *options)
            check(code == 1, "one run does it (%r), got %d: %r" % (options, code, out))
            check(folded(snapshot(ws.dst)) == folded(snapshot(ws.src)), "the target equals the source: %r" % out)
            code, out = ws.sync("--mirror", "--execute", *options)
            check(code == 0, "the next run has nothing to do (%r), got %d: %r" % (options, code, out))
        finally:
            ws.close()


def error_paths(lines):
    """The paths the error lines of a run name."""
    return {m.group(1) for m in (re.match(r'error: "(.*)": ', l) for l in lines) if m}


class Churn(threading.Thread):
    """Does one step of work again and again until stopped, counting the
    rounds; from the moment it is started, or from start_event."""

    def __init__(self, work, start_event=None):
        super().__init__(daemon=True)
        self.work = work
        self.start_event = start_event
        self.stop = threading.Event()
        self.rounds = 0

    def run(self):
        if self.start_event is not None:
            self.start_event.wait()
        while not self.stop.is_set():
            self.work()
            self.rounds += 1

    def finish(self):
        self.stop.set()
        if self.start_event is not None:
            self.start_event.set()
        self.join()


BIG_FILE_BLOCK = 1 << 20
BIG_FILE_BLOCKS = 48
# A test that needs a run's copy and another program's write to overlap
# makes the overlap happen: its runs are repeated until this many of them
# were seen to overlap, and at most MAX_RACE_RUNS times.
RACE_OVERLAPS = 3
MAX_RACE_RUNS = 40
PART_MARK = ".corvanta-part."


def part_file_of(folder, name):
    """The temporary a run's copy of `name` writes in `folder`, if any."""
    try:
        entries = os.listdir(folder)
    except OSError:
        return None
    for entry in entries:
        if entry.startswith(name + PART_MARK):
            return os.path.join(folder, entry)
    return None


def size_or_none(path):
    try:
        return os.path.getsize(path)
    except OSError:
        return None


class CopyUnderWay(threading.Thread):
    """Waits until a run's copy of `name` into `folder` is under way (its
    temporary holds some of the `total` bytes, not all), then does `work`,
    again and again while the copy goes on when `repeat` is set. `overlapped`
    tells whether the copy was still under way (its temporary still short)
    once the work had been done at least once: the work then fell inside the
    copy, whatever the timing of the machine."""

    def __init__(self, folder, name, total, work, repeat=False):
        super().__init__(daemon=True)
        self.folder, self.name, self.total, self.work, self.repeat = folder, name, total, work, repeat
        self.stop = threading.Event()
        self.worked = False
        self.overlapped = False

    def under_way(self):
        part = part_file_of(self.folder, self.name)
        size = size_or_none(part) if part else None
        return part if size is not None and 0 < size < self.total else None

    def run(self):
        while not self.stop.is_set():
            part = self.under_way()
            if part is None:
                if self.worked and not self.repeat:
                    return
                self.stop.wait(0.0005)
                continue
            self.work()
            self.worked = True
            size = size_or_none(part)
            if size is not None and size < self.total:
                self.overlapped = True
            if not self.repeat:
                return

    def finish(self):
        self.stop.set()
        self.join()


def case_source_changed_while_copied(ws):
    # Another program rewrites the source in place, block by block, while
    # the mirror copies it (a host program: nothing below Wine keeps it out).
    # The writing starts once the copy is under way; a run in which the copy
    # ended before any block was written is run again.
    big = os.path.join(ws.src, "big.bin")
    total = BIG_FILE_BLOCK * BIG_FILE_BLOCKS
    versions = [bytes([ord("a")]) * BIG_FILE_BLOCK, bytes([ord("b")]) * BIG_FILE_BLOCK]
    overlapped = False
    for run in range(MAX_RACE_RUNS):
        write(big, versions[0] * BIG_FILE_BLOCKS)
        shutil.rmtree(ws.dst)
        os.makedirs(ws.dst)
        handle = open(big, "r+b")
        position = [0]

        def rewrite_block():
            block = position[0] % BIG_FILE_BLOCKS
            handle.seek(block * BIG_FILE_BLOCK)
            handle.write(versions[(position[0] // BIG_FILE_BLOCKS + 1) % 2])
            handle.flush()
            position[0] += 1

        writer = CopyUnderWay(ws.dst, "big.bin", total, rewrite_block, repeat=True)
        writer.start()
        try:
            code, out = ws.sync_watched(lambda line: None, "--mirror", "--execute", "--permanent")
        finally:
            writer.finish()
            handle.close()
        if not writer.overlapped:
            continue
        overlapped = True
        check(code == 2, "run %d: a copy of a changing file is an error, exit 2, got %d: %r" % (run, code, out))
        check('error: "%s\\big.bin": changed while it was copied' % win(ws.src) in out, "%r" % out)
        check(out[-3] == "executed: 0 dirs created, 0 files copied (0 bytes), 0 renamed, 0 deleted, 0 skipped, "
              "1 errors" and out[-1] == "exit=2", "%r" % out[-3:])
        check(snapshot(ws.dst) == {}, "no copy and no temporary is left: %r" % snapshot(ws.dst))
        break
    check(overlapped, "in %d runs the source was never written while a copy was under way" % MAX_RACE_RUNS)
    # Once the file holds still, it is copied whole.
    code, out = ws.sync("--mirror", "--execute", "--permanent")
    check(code == 1, "exit 1, got %d: %r" % (code, out))
    check(out[-2].startswith("executed: 0 dirs created, 1 files copied (%d bytes)" % total), "%r" % out[-2])
    check(snapshot(ws.dst) == snapshot(ws.src), "the target equals the source")


SWAP_FOLDERS = 40
SWAP_FILES = 100
SWAPPED = "d20"


def case_folder_swapped_during_run(ws):
    # A mirror over 40 folders while another program swaps one of them, again
    # and again, for a link to an outside folder holding files of the same
    # names; every file there would be overwritten or deleted through it.
    # A run that ended before a swap was made is run again, from new trees.
    outside = os.path.join(ws.root, "outside")
    swapped = os.path.join(ws.dst, SWAPPED)
    parked = swapped + ".real"
    for attempt in range(MAX_RACE_RUNS):
        for folder in (ws.src, ws.dst, outside):
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
        for d in range(SWAP_FOLDERS):
            folder = "d%02d" % d
            for f in range(SWAP_FILES):
                write(os.path.join(ws.src, folder, "f%03d.txt" % f), "source %s %d" % (folder, f))
                write(os.path.join(ws.dst, folder, "f%03d.txt" % f), "old %d" % f)
                write(os.path.join(ws.dst, folder, "x%03d.txt" % f), "extra %d" % f)
        for f in range(SWAP_FILES):
            write(os.path.join(outside, "f%03d.txt" % f), "outside %d" % f)
            write(os.path.join(outside, "x%03d.txt" % f), "outside extra %d" % f)
        outside_before = snapshot(outside)

        def swap():
            for action in (lambda: os.rename(swapped, parked), lambda: os.symlink(outside, swapped),
                           lambda: os.unlink(swapped), lambda: os.rename(parked, swapped)):
                try:
                    action()
                except OSError:
                    pass

        planned = threading.Event()
        swapper = Churn(swap, planned)
        seen = {}

        def on_line(line):
            if line.startswith("plan: "):
                swapper.rounds = 0
                planned.set()
            elif line.startswith("executed: "):
                seen["rounds"] = swapper.rounds

        swapper.start()
        try:
            code, out = ws.sync_watched(on_line, "--mirror", "--execute", "--permanent")
        finally:
            swapper.finish()
            if os.path.islink(swapped):
                os.unlink(swapped)
            if os.path.isdir(parked):
                os.rename(parked, swapped)
        if seen.get("rounds", 0) > 0:
            break
    check(seen.get("rounds", 0) > 0, "in %d runs the folder was never swapped while a run acted" % MAX_RACE_RUNS)
    errors = error_paths(out)
    outside_after = snapshot(outside)
    written = sorted(name for name, digest in outside_after.items() if outside_before.get(name) != digest)
    check(not written, "nothing outside the target was written: %r" % written)
    # Wine deletes a file when its last handle closes, by its path, once it
    # has checked that the path still leads to the file; a host program that
    # swaps the folder in the microseconds between can still redirect that.
    # The run then finds its own file still there and says so: no deletion
    # outside goes unreported.
    deleted = sorted(name for name in outside_before if name not in outside_after)
    unreported = [name for name in deleted if "%s\\%s\\%s" % (win(ws.dst), SWAPPED, name) not in errors]
    check(not unreported, "every deletion that went astray is an error: %r of %r" % (unreported, deleted))
    if deleted:
        print("note: Wine's own deletion by path went astray for %r" % deleted)
    check(code == (2 if errors else 1), "exit %d with %d errors: %r" % (code, len(errors), out[-3:]))
    # Every step not reported as an error was done, and only in the swapped
    # folder could one fail.
    for d in range(SWAP_FOLDERS):
        folder = "d%02d" % d
        for f in range(SWAP_FILES):
            name = "f%03d.txt" % f
            target = "%s\\%s\\%s" % (win(ws.dst), folder, name)
            source = "%s\\%s\\%s" % (win(ws.src), folder, name)
            with open(os.path.join(ws.dst, folder, name)) as h:
                copied = h.read() == "source %s %d" % (folder, f)
            check(copied or (folder == SWAPPED and (target in errors or source in errors)),
                  "%s was copied or its step is an error" % target)
            extra = "x%03d.txt" % f
            check(not os.path.exists(os.path.join(ws.dst, folder, extra)) or
                  (folder == SWAPPED and "%s\\%s\\%s" % (win(ws.dst), folder, extra) in errors),
                  "%s\\%s was deleted or its step is an error" % (folder, extra))
    # Left alone, the next mirror mends what was refused.
    code, out = ws.sync("--mirror", "--execute", "--permanent")
    check(code in (0, 1) and not error_paths(out), "the next run ends without errors: %r" % out[-3:])
    check(snapshot(ws.dst) == snapshot(ws.src), "the target equals the source")


REWRITE_BLOCKS = 96


def digest_of(path):
    with open(path, "rb") as h:
        return hashlib.sha256(h.read()).hexdigest()


def case_source_rewritten_behind_its_time(ws):
    """A host program rewrites the last block of a large source in place and
    sets its write time back (as dd conv=notrunc and touch -r would) while a
    mirror copies it: its size and write time always look as the comparison
    saw them. The rewrite is made once the copy is under way, and a run
    counts when the copy was still under way after it; runs repeat until
    RACE_OVERLAPS of them overlapped. The rewrite touches one block, which
    takes far less than the copy of the rest, so that even on a loaded
    machine it falls inside the copy. Every such run is an error; no run
    that says "0 errors" has copied anything but one whole version of the
    source."""
    big = os.path.join(ws.src, "big.bin")
    total = BIG_FILE_BLOCK * REWRITE_BLOCKS
    reference = os.path.join(ws.root, "reference")
    versions = [os.path.join(ws.root, "a.bin"), os.path.join(ws.root, "b.bin")]
    last_block = bytes([ord("b")]) * BIG_FILE_BLOCK
    write(versions[0], bytes([ord("a")]) * total)
    write(versions[1], bytes([ord("a")]) * (total - BIG_FILE_BLOCK) + last_block)
    wholes = {digest_of(path) for path in versions}
    write_at(reference, "the time the comparison sees", 1700000000)
    seen = os.stat(reference)

    def rewrite():
        with open(big, "r+b") as handle:
            handle.seek(total - BIG_FILE_BLOCK)
            handle.write(last_block)
        os.utime(big, ns=(seen.st_atime_ns, seen.st_mtime_ns))

    torn, overlapped, runs = [], 0, 0
    while overlapped < RACE_OVERLAPS and runs < MAX_RACE_RUNS:
        run = runs
        runs += 1
        shutil.copyfile(versions[0], big)
        subprocess.run(["touch", "-r", reference, big], check=True)
        shutil.rmtree(ws.dst)
        os.makedirs(ws.dst)
        writer = CopyUnderWay(ws.dst, "big.bin", total, rewrite)
        writer.start()
        try:
            code, out = ws.sync_watched(lambda line: None, "--mirror", "--execute", "--permanent")
        finally:
            writer.finish()
        executed = [line for line in out if line.startswith("executed: ")]
        check(len(executed) == 1, "run %d executed its plan: %r" % (run, out))
        if executed[0].endswith(" 0 errors"):
            check(code == 1, "run %d: exit 1 without errors, got %d: %r" % (run, code, out))
            if digest_of(os.path.join(ws.dst, "big.bin")) not in wholes:
                torn.append(run)
        else:
            check(code == 2 and any(line.startswith('error: "%s\\big.bin": changed ' % win(ws.src)) for line in out),
                  "run %d: the changed source is the error: %r" % (run, out[-4:]))
            check(not os.path.exists(os.path.join(ws.dst, "big.bin")), "run %d left a copy" % run)
        if writer.overlapped:
            overlapped += 1
            check(code == 2, "run %d: the source was rewritten while it was copied, yet %r" % (run, out[-3:]))
    print("note: %d of %d runs had a rewrite inside the copy" % (overlapped, runs))
    check(not torn, "runs %r said 0 errors over a copy that is no version of the source" % torn)
    check(overlapped >= RACE_OVERLAPS, "in %d runs only %d rewrites fell inside a copy" % (runs, overlapped))


# Files whose long names make the plan's lines more than a pipe of the
# smallest capacity takes.
HELD_FILES = 40
HELD_NAME_LENGTH = 200


def case_file_made_again_before_its_step(ws):
    """Between the comparison and the steps another program deletes two
    target files and makes them again under their names with other bytes,
    their old sizes and write times (a Linux file system gives the new file
    the inode just freed, so even the file index is the old one), and
    rewrites a third in place with its time set back. The run is held after
    its plan line by its own output, which the test stops reading there: the
    plan's lines that follow are more than the pipe takes, so no step can
    run before the files are changed. The mirror deletes and overwrites none
    of them, says why, and copies the rest."""
    fillers = ["f%02d_%s.txt" % (i, "x" * HELD_NAME_LENGTH) for i in range(HELD_FILES)]
    for name in fillers:
        write(os.path.join(ws.src, name), "fill")
    write(os.path.join(ws.src, "c.txt"), "new text")
    write(os.path.join(ws.src, "d.txt"), "new text")
    for name, data in (("c.txt", "old c"), ("d.txt", "old d"), ("extra.txt", "extra")):
        write_at(os.path.join(ws.dst, name), data, 1600000000)
    seen = {}

    def change_behind():
        seen["copied before"] = [name for name in fillers if os.path.exists(os.path.join(ws.dst, name))]
        for name, data in (("c.txt", b"OLD C"), ("extra.txt", b"EXTRA")):
            path = os.path.join(ws.dst, name)
            before = os.stat(path)
            os.remove(path)
            write(path, data)
            os.utime(path, ns=(before.st_atime_ns, before.st_mtime_ns))
            if os.stat(path).st_ino != before.st_ino:
                print("note: %s made again has another inode here" % name)
        path = os.path.join(ws.dst, "d.txt")
        before = os.stat(path)
        with open(path, "r+b") as f:
            f.write(b"OLD D")
        os.utime(path, ns=(before.st_atime_ns, before.st_mtime_ns))

    code, out, capacity = ws.sync_held("plan: ", change_behind, "--mirror", "--execute", "--permanent")
    steps = [line for line in out if line.startswith("  ")]
    check(sum(len(line) + 2 for line in steps) > capacity,
          "the plan's lines (%d) are more than the pipe takes (%d)" % (sum(len(l) + 2 for l in steps), capacity))
    check(seen["copied before"] == [], "no step ran before the files were changed: %r" % seen["copied before"][:3])
    errors = ['error: "%s\\%s": changed since the comparison - left unchanged' % (win(ws.dst), name)
              for name in ("c.txt", "d.txt", "extra.txt")]
    check(sorted(line for line in out if line.startswith("error: ")) == errors, "the errors: %r" % out[-6:])
    check(out[-5].startswith("executed: 0 dirs created, %d files copied (" % HELD_FILES) and
          out[-5].endswith(", 0 renamed, 0 deleted, 0 skipped, 3 errors") and out[-1] == "exit=2",
          "%r" % out[-5:])
    check(code == 2, "exit 2, got %d" % code)
    for name, data in (("c.txt", b"OLD C"), ("d.txt", b"OLD D"), ("extra.txt", b"EXTRA")):
        with open(os.path.join(ws.dst, name), "rb") as f:
            check(f.read() == data, "%s stays as the other program left it" % name)


LINK_SKIPPED = 'skipped: "%s": link not followed'


def case_file_links_not_followed(ws_factory):
    """Host links in the target to files outside it, which Wine lists as
    plain files: a mirror deletes, renames, respells, replaces and recycles
    none of them, nor the files they lead to, and says so."""
    stamp = 1700000000
    for options in (["--permanent"], []):
        ws = ws_factory()
        try:
            outside = os.path.join(ws.root, "outside")
            for name, data in (("g.txt", "outside g"), ("old.txt", "moved bytes"), ("case.txt", "case bytes"),
                               ("h.txt", "outside h"), ("c.txt", "outside c")):
                write_at(os.path.join(outside, name), data, stamp)
            os.makedirs(os.path.join(ws.dst, "gone"))
            links = ["g.txt", "old.txt", "case.txt", os.path.join("gone", "h.txt"), "c.txt"]
            for link in links:
                os.symlink(os.path.join(outside, os.path.basename(link)), os.path.join(ws.dst, link))
            write_at(os.path.join(ws.dst, "gone", "plain.txt"), "plain", stamp)
            # Equal to what the links old.txt and case.txt lead to: a rename
            # and a case-only respelling; c.txt is newer: a copy over it.
            write_at(os.path.join(ws.src, "new.txt"), "moved bytes", stamp)
            write_at(os.path.join(ws.src, "Case.txt"), "case bytes", stamp)
            write_at(os.path.join(ws.src, "c.txt"), "source c", stamp + 3600)
            before = snapshot(outside)
            code, out = ws.sync("--mirror", "--execute", *options)
            for line in ['  delete  "g.txt"', '  rename  "old.txt" -> "new.txt"', '  rename  "case.txt" -> "Case.txt"',
                         '  copy    "c.txt" (8 bytes)', '  delete  "gone\\h.txt"', '  delete  "gone\\plain.txt"',
                         '  delete  "gone"']:
                check(line in out, "%r: %r planned: %r" % (options, line, out))
            check(code == 1, "%r: skips are no errors, exit 1, got %d: %r" % (options, code, out))
            check("executed: 0 dirs created, 0 files copied (0 bytes), 0 renamed, 1 deleted, 6 skipped, 0 errors" in out,
                  "%r: %r" % (options, out))
            for link in links:
                check(LINK_SKIPPED % ("%s\\%s" % (win(ws.dst), link.replace("/", "\\"))) in out,
                      "%r: %s is said: %r" % (options, link, out))
            check('skipped: "%s\\gone": holds a link not followed - kept' % win(ws.dst) in out, "%r: %r" % (options, out))
            check(snapshot(outside) == before, "%r: the files outside are intact: %r" % (options, out))
            check(all(os.path.islink(os.path.join(ws.dst, link)) for link in links), "%r: the links stay" % options)
            check(sorted(os.listdir(ws.dst)) == ["c.txt", "case.txt", "g.txt", "gone", "old.txt"] and
                  os.listdir(os.path.join(ws.dst, "gone")) == ["h.txt"], "%r: %r" % (options, snapshot(ws.dst)))
            # What was skipped still differs: never "nothing to do".
            code, out = ws.sync("--mirror", "--execute", *options)
            check(code == 1 and "executed: 0 dirs created, 0 files copied (0 bytes), 0 renamed, 0 deleted, 6 skipped, "
                  "0 errors" in out, "%r: the next run: %d %r" % (options, code, out))
            check(snapshot(outside) == before, "%r: the files outside are intact after the next run" % options)
        finally:
            ws.close()


def write_at(path, data, seconds):
    write(path, data)
    os.utime(path, (seconds, seconds))


def case_own_writes_leave_no_stale_hash(ws_factory):
    """A copy keeps its source's size and time: a hash the cache still held
    for the file it replaced would pass the old bytes off as the new ones.
    Each scenario ends with /report --content, which must see the target as
    it is, whichever spelling of the roots each run used."""
    early, late = 1600000000, 1600003600

    def report(ws, left, right):
        code, out = ws.run("/report", left, right, "--out", win(os.path.join(ws.root, "report.json")), "--content")
        check(any(line.startswith("content hashes resolved (cache: ") for line in out), "the cache is used: %r" % out)
        return code, out

    def content_run_one_spelling(ws):
        write_at(os.path.join(ws.src, "f.txt"), "AAAA", early)
        write_at(os.path.join(ws.dst, "f.txt"), "BBBB", early)
        code, out = ws.sync("--mirror", "--content", "--execute", "--permanent")
        check(code == 1, "the copy runs (%d): %r" % (code, out))
        code, out = report(ws, win(ws.src), win(ws.dst))
        check(code == 0, "the copy equals its source (%d): %r" % (code, out))
        # An ordinary edit of the source: only the target's own bytes tell.
        write_at(os.path.join(ws.src, "f.txt"), "BBBB", late)
        code, out = report(ws, win(ws.src), win(ws.dst))
        check(code == 1, "the target holds AAAA, the source BBBB (%d): %r" % (code, out))

    def content_run_other_spelling(ws):
        write_at(os.path.join(ws.src, "f.txt"), "AAAA", early)
        write_at(os.path.join(ws.dst, "f.txt"), "BBBB", early)
        code, out = report(ws, win(ws.src), win(ws.dst))
        check(code == 1, "AAAA and BBBB differ (%d): %r" % (code, out))
        code, out = ws.run("/sync", "src", "dst\\", "--mirror", "--content", "--execute", "--permanent")
        check(code == 1, "the copy runs (%d): %r" % (code, out))
        code, out = report(ws, win(ws.src), win(ws.dst))
        check(code == 0, "the copy equals its source (%d): %r" % (code, out))

    def quick_run(ws):
        # The target once held CCCC under the time the source has now.
        write_at(os.path.join(ws.src, "f.txt"), "AAAA", early)
        write_at(os.path.join(ws.dst, "f.txt"), "CCCC", early)
        code, out = report(ws, win(ws.src), win(ws.dst))
        check(code == 1, "AAAA and CCCC differ (%d): %r" % (code, out))
        write_at(os.path.join(ws.dst, "f.txt"), "BBBB", late)
        code, out = ws.sync("--mirror", "--execute", "--permanent")
        check(code == 1 and '  copy    "f.txt" (4 bytes)' in out, "the quick run copies (%d): %r" % (code, out))
        code, out = report(ws, win(ws.src), win(ws.dst))
        check(code == 0, "the copy equals its source (%d): %r" % (code, out))

    for scenario in (content_run_one_spelling, content_run_other_spelling, quick_run):
        ws = ws_factory(hash_cache=True)
        try:
            try:
                scenario(ws)
            except Failure as failure:
                raise Failure("%s: %s" % (scenario.__name__, failure))
        finally:
            ws.close()


def content_report(ws, left, right):
    code, out = ws.run("/report", left, right, "--out", win(os.path.join(ws.root, "report.json")), "--content")
    check(any(line.startswith("content hashes resolved (cache: ") for line in out), "the cache is used: %r" % out)
    return code, out


class HeldWriteLock:
    """Another running copy holding the hash cache's write lock until
    released, as hash_cache_helper does it under Wine."""

    def __init__(self, ws):
        self.process = subprocess.Popen(["wine", HELPER, "hold-write", win(os.path.join(ws.root, "hashcache.db"))],
                                        cwd=ws.root, env=ws.env(), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL)
        said = self.process.stdout.readline()
        if said.strip() != b"held":
            self.release()
            raise Failure("the other copy does not hold the write lock: %r" % said)

    def release(self):
        if self.process.poll() is None:
            try:
                self.process.stdin.write(b"\n")
                self.process.stdin.close()
            except OSError:
                pass
        try:
            return self.process.wait(timeout=TIMEOUT_SECONDS)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise Failure("the other copy never let the write lock go")


def case_own_writes_outwait_a_held_lock(ws_factory):
    """Another copy holds the cache's write lock through a whole --content
    run, so the run cannot write what its copy did to the rows: a report
    made while the lock is still held, and one made after it is let go, must
    see the target's new bytes, not the row of the bytes it replaced (same
    size and time)."""
    early, late = 1600000000, 1600003600
    ws = ws_factory(hash_cache=True)
    try:
        write_at(os.path.join(ws.src, "f.txt"), "AAAA", early)
        write_at(os.path.join(ws.dst, "f.txt"), "BBBB", early)
        code, out = content_report(ws, win(ws.src), win(ws.dst))
        check(code == 1, "AAAA and BBBB differ (%d): %r" % (code, out))
        held = HeldWriteLock(ws)
        try:
            code, out = ws.sync("--mirror", "--content", "--execute", "--permanent")
            check(code == 1, "the copy runs (%d): %r" % (code, out))
            with open(os.path.join(ws.dst, "f.txt"), "rb") as f:
                check(f.read() == b"AAAA", "the target holds the source's bytes")
            code, out = content_report(ws, win(ws.src), win(ws.dst))
            check(code == 0, "while the lock is held, the copy equals its source (%d): %r" % (code, out))
        finally:
            check(held.release() == 0, "the other copy ends well")
        write_at(os.path.join(ws.src, "f.txt"), "BBBB", late)
        code, out = content_report(ws, win(ws.src), win(ws.dst))
        check(code == 1, "once the lock is let go, the target holds AAAA, the source BBBB (%d): %r" % (code, out))
        left = [name for name in os.listdir(ws.root) if name.startswith("hashcache.db-unsettl")]
        check(not left, "what the run kept beside the cache is written and gone: %r" % left)
    finally:
        ws.close()


def case_damaged_hash_cache(ws_factory):
    """Hashes stored as text, which a flipped byte of a record makes, vouch
    for nothing: the files' contents decide and the cache is made anew.
    Another program's database in the cache's place is left as it is, and
    the log says why the run had no cache."""
    ws = ws_factory(hash_cache=True)
    try:
        names = ("a.bin", "b.bin", "c.bin")
        for name in names:
            write_at(os.path.join(ws.src, name), "left bytes", 1600000000)
            write_at(os.path.join(ws.dst, name), "right byte", 1600000000)
        plan = "plan: 0 mkdir, 0 rename, 0 copy-new, 3 copy-changed, 0 delete, 0 skip (30 bytes to copy)"
        code, out = ws.sync("--mirror", "--content")
        check(code == 1 and plan in out, "the contents differ (%d): %r" % (code, out))
        cache = os.path.join(ws.root, "hashcache.db")
        with closing(sqlite3.connect(cache)) as db:
            db.execute("UPDATE hashes SET hash='x'")
            db.commit()
        code, out = ws.sync("--mirror", "--content")
        check(code == 1 and plan in out, "hashes stored as text vouch for nothing (%d): %r" % (code, out))
        check(not any("could not be opened" in line for line in out), "the cache is made anew: %r" % out)
        with closing(sqlite3.connect(cache)) as db:
            check(db.execute("PRAGMA integrity_check").fetchone()[0] == "ok", "the new cache is whole")
            check(db.execute("SELECT COUNT(*), SUM(typeof(hash)='integer') FROM hashes").fetchone() == (6, 6),
                  "the new cache holds the six files' hashes")

        for suffix in ("", "-wal", "-shm"):
            if os.path.exists(cache + suffix):
                os.remove(cache + suffix)
        with closing(sqlite3.connect(cache)) as db:
            db.executescript("PRAGMA application_id=305419896; CREATE TABLE notes(text TEXT);"
                             "INSERT INTO notes VALUES('keep me');")
        with open(cache, "rb") as f:
            before = f.read()
        code, out = ws.sync("--mirror", "--content", "--execute", "--permanent")
        check(code == 1, "the copies run without a cache (%d): %r" % (code, out))
        refused = 'hashcache.db" is another program\'s database (application id 305419896), and is left as it is - '
        check(any(line.startswith('note: the hash cache could not be opened: "') and
                  line.endswith(refused + "every file's contents were read") for line in out),
              "the compare names the refused file: %r" % out)
        check(any(line.endswith(refused + "what it holds of the files changed here is not updated "
                                "(--reverify reads them again)") for line in out),
              "the copies name the refused file: %r" % out)
        with open(cache, "rb") as f:
            check(f.read() == before, "the other program's database is left as it was")
        for name in names:
            with open(os.path.join(ws.dst, name), "rb") as f:
                check(f.read() == b"left bytes", "%s is copied" % name)
    finally:
        ws.close()


CASES = {
    "DryRunLines": case_dry_run_lines,
    "NamesWithControlCharacters": case_names_with_control_characters,
    "ExecuteThenNothingToDo": case_execute_then_nothing_to_do,
    "UpdateKeepsExtras": case_update_keeps_extras,
    "ErrorsExitTwo": case_errors_exit_two,
    "BadInput": case_bad_input,
    "DetailCap": case_detail_cap,
    "LogPruningAndOption": case_log_pruning_and_option,
    "LinkInTarget": case_link_in_target,
    "LinkNotFollowed": case_link_not_followed,
    "RenamedPairs": case_renamed_pairs,
    "ContentCriterion": case_content_criterion,
    "FoldersNotEntered": case_folders_not_entered,
    "TreeDeeperThanTheLevelLimit": case_tree_deeper_than_the_level_limit,
    "DotFoldersLikeWindows": case_dot_folders_like_windows,
    "RootsUnderAnotherName": case_roots_under_another_name,
    "LogInsideATree": case_log_inside_a_tree,
    "LogNowhereOrUnmade": case_log_nowhere_or_unmade,
    "LogSpellings": case_log_spellings,
    "CopyCounts": case_copy_counts,
    "UnwritableSettingsFolder": case_unwritable_settings_folder,
    "DeviceFormTarget": case_device_form_target,
    "SourceChangedWhileCopied": case_source_changed_while_copied,
    "FolderSwappedDuringRun": case_folder_swapped_during_run,
    "SourceRewrittenBehindItsTime": case_source_rewritten_behind_its_time,
    "DeepTreeMirrored": case_deep_tree_mirrored,
    "FileMadeAgainBeforeItsStep": case_file_made_again_before_its_step,
    "TwinRootsEndingInASpace": case_twin_roots_ending_in_a_space,
    "ReadOnlyLogKept": case_read_only_log_kept,
}


# The cases that make workspaces of their own, given the maker.
FACTORY_CASES = {
    "CaseOnlyNames": case_case_only_names,
    "FileAndFolderSwapped": case_file_and_folder_swapped,
    "OwnWritesLeaveNoStaleHash": case_own_writes_leave_no_stale_hash,
    "OwnWritesOutwaitAHeldLock": case_own_writes_outwait_a_held_lock,
    "DamagedHashCache": case_damaged_hash_cache,
    "FileLinksNotFollowed": case_file_links_not_followed,
    "RootsSpeltWithTheirEnds": case_roots_spelt_with_their_ends,
    "ContentsReadFromTheFolderOpened": case_contents_read_from_the_folder_opened,
    "NamesEndingSoAtEveryLevel": case_names_ending_so_at_every_level,
}


def main():
    global EXE, PREFIX, HELPER
    EXE, PREFIX, name = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3]
    if len(sys.argv) > 4:
        HELPER = os.path.abspath(sys.argv[4])
    try:
        if name in FACTORY_CASES:
            FACTORY_CASES[name](Workspace)
        else:
            ws = Workspace()
            try:
                CASES[name](ws)
            finally:
                ws.close()
    except Failure as failure:
        print("FAILED: %s" % failure)
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
