#!/usr/bin/env python3
"""The /benchmark mode of the built program, run under Wine from the host.

Usage: bench_mode_test.py <corvanta.exe> <wine prefix> <case>

Each case works in its own temporary folder; CSV files are read back with
Python's csv module, hashes checked against zlib and xxhsum.
"""
import csv
import io
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import zlib

EXE = None
PREFIX = None
TIMEOUT_SECONDS = 300
# Refused options must end at once, long before a buffer could be filled.
REFUSAL_TIMEOUT_SECONDS = 60
USAGE = ("usage: Corvanta /benchmark <left> <right> [--content] [--replica] [--cache file.db] [--repeat N] "
         "[--levels N] [--out file.csv] [--label name]\n"
         "       Corvanta /benchmark --hashbench [--size MB] [--block KB] [--repeat N] [--out file.csv] "
         "[--label name]\n")
TREE_HEADER = ("label,mode,scenario,engine,repeat,entries,content_pairs,scan_left_med_ms,scan_right_med_ms,"
               "match_med_ms,content_med_ms,total_min_ms,total_med_ms,left,right,version,build")
HASH_HEADER = ("label,algorithm,size_mb,block_kb,repeat,chunk_ms,chunk_gbs,oneshot_ms,oneshot_gbs,"
               "speedup_vs_crc32,version,build")
VERSION_LINE = re.compile(r"  version=\d+\.\d+\.\d+ build=[0-9a-f]{8}")
NUMBER = r"\d+\.\d"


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


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


class Workspace:
    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="corvanta-bench-")

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def run(self, *args, timeout=TIMEOUT_SECONDS):
        # A UTF-8 locale, so Wine hands non-ASCII arguments over unchanged.
        env = dict(os.environ, WINEPREFIX=PREFIX, WINEARCH="win64", WINEDEBUG="-all",
                   WINEDLLOVERRIDES="mscoree,mshtml=", TZ="Europe/Berlin", LC_ALL="C.UTF-8")
        done = subprocess.run(["wine", EXE] + list(args), cwd=self.root, env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=timeout)
        out = done.stdout.decode("utf-8")
        err = done.stderr.decode("utf-8", "replace")
        check("\n" not in out.replace("\r\n", ""), "stdout lines end in CR LF: %r" % out)
        return done.returncode, out.replace("\r\n", "\n"), err.replace("\r\n", "\n")

    def crash_reports(self):
        return [n for n in os.listdir(self.root) if n.startswith("corvanta_crash_report_")]


def program_err(err):
    """Wine's own complaints (fixme lines and the like) are not the program's."""
    return "\n".join(line for line in err.split("\n") if not re.match(r"^[0-9a-f]{4}:(fixme|err|warn):", line))


def read_csv(path):
    with open(path, "r", encoding="utf-8", newline="") as f:
        return list(csv.reader(f))


def make_trees(ws):
    """One subfolder level: three equal-size pairs (one differing in content),
    a pair of different sizes and a file on the left only."""
    left, right = ws.path("left"), ws.path("right")
    for side in (left, right):
        write(os.path.join(side, "same.txt"), "same content\n" * 50)
        write(os.path.join(side, "sub", "same2.bin"), bytes(range(256)) * 40)
    write(os.path.join(left, "sub", "changed.txt"), "x" * 300000)
    write(os.path.join(right, "sub", "changed.txt"), "x" * 299999 + "y")
    write(os.path.join(left, "size.txt"), "short")
    write(os.path.join(right, "size.txt"), "a little longer")
    write(os.path.join(left, "left-only.txt"), "only here")
    return left, right


def tree_header_lines(out, mode, scenario, engine, repeat, levels=64):
    lines = out.split("\n")
    check(lines[0] == "Corvanta benchmark", "banner: %r" % lines[:2])
    check(VERSION_LINE.fullmatch(lines[1]) is not None, "version line: %r" % lines[1])
    want = "  mode=%s scenario=%s engine=%s repeat=%d levels=%d" % (mode, scenario, engine, repeat, levels)
    check(lines[2] == want, "mode line %r, want %r" % (lines[2], want))
    return lines


def run_lines(out):
    return [line for line in out.split("\n") if line.startswith("  run ")]


def entries_printed(out):
    found = re.search(r"^  entries=(\d+)$", out, re.M)
    check(found is not None, "entries line in %r" % out)
    return int(found.group(1))


def case_tree_content(ws):
    left, right = make_trees(ws)
    csv_path = ws.path("x.csv")
    printed = []
    for engine, extra in (("bgdqueue", []), ("replica", ["--replica"])):
        code, out, err = ws.run("/benchmark", win(left), win(right), "--content", "--repeat", "4", "--out", "x.csv",
                                *extra)
        check(code == 0, "%s: exit %d, err %r" % (engine, code, err))
        lines = tree_header_lines(out, "tree", "content", engine, 4)
        check(lines[3] == "  left =" + win(left) and lines[4] == "  right=" + win(right), "paths: %r" % lines[3:5])
        runs = run_lines(out)
        check(len(runs) == 4, "four run lines: %r" % runs)
        for number, line in enumerate(runs, 1):
            check(re.fullmatch(r"  run %d/4: scanL=%s scanR=%s match=%s content=%s  total=%s ms" % (
                number, NUMBER, NUMBER, NUMBER, NUMBER, NUMBER), line) is not None, "run line %r" % line)
        check(re.search(r"^  content   : min=%s  median=%s ms  \(3 pairs, \d+ MB hashed, \d+ MB/s\)$" % (
            NUMBER, NUMBER), out, re.M) is not None, "content line in %r" % out)
        check(re.search(r"^  total     : min=%s  median=%s ms  \(\d+ files/s\)$" % (NUMBER, NUMBER), out, re.M)
              is not None, "total line in %r" % out)
        check(out.endswith("  appended to x.csv\n"), "appended line: %r" % out[-60:])
        printed.append(entries_printed(out))
    rows = read_csv(csv_path)
    check(len(rows) == 3 and ",".join(rows[0]) == TREE_HEADER, "header once and two rows: %r" % rows)
    header = rows[0]
    for row, engine, entries in zip(rows[1:], ("bgdqueue", "replica"), printed):
        record = dict(zip(header, row))
        check(len(row) == len(header), "columns: %r" % row)
        check(record["engine"] == engine and record["mode"] == "tree" and record["scenario"] == "content",
              "row %r" % row)
        check(record["content_pairs"] == "3", "content_pairs: %r" % row)
        check(record["entries"] == str(entries), "entries %r, printed %d" % (row, entries))
        check(record["left"] == win(left) and record["right"] == win(right), "paths in %r" % row)
        check(re.fullmatch(r"[0-9a-f]{8}", record["build"]) is not None, "build: %r" % row)


# The tables of the hash cache as the program has always made them.
CACHE_SCHEMA = (
    "CREATE TABLE IF NOT EXISTS hashes (    path      TEXT    PRIMARY KEY,    size      INTEGER NOT NULL,"
    "    mtime     INTEGER NOT NULL,    hash      INTEGER NOT NULL,    last_used INTEGER NOT NULL) WITHOUT ROWID;"
    "CREATE INDEX IF NOT EXISTS idx_last_used ON hashes(last_used);")
CACHE_APPLICATION_ID = 1129728067


def make_database(path, script):
    db = sqlite3.connect(path)
    db.executescript(script)
    db.close()


def pragma(path, name):
    db = sqlite3.connect(path)
    try:
        return db.execute("PRAGMA %s" % name).fetchone()[0]
    finally:
        db.close()


def case_tree_cache(ws):
    left, right = make_trees(ws)
    for invocation, entries in ((1, 0), (2, 6)):
        code, out, err = ws.run("/benchmark", win(left), win(right), "--content", "--repeat", "4", "--cache",
                                "new.db")
        check(code == 0, "exit %d, err %r" % (code, err))
        check("  cache=new.db (open=1, entries=%d)\n" % entries in out, "invocation %d: %r" % (invocation, out))
        runs = run_lines(out)
        check(len(runs) == 4, "four runs: %r" % runs)
        first = 0 if invocation == 1 else 6
        check(runs[0].endswith("ms  (cache: %d hits, %d misses)" % (first, 6 - first)), "run 1: %r" % runs[0])
        for line in runs[1:]:
            check(line.endswith("ms  (cache: 6 hits, 0 misses)"), "run line %r" % line)
        check("(3 pairs, " in out and "MB candidates; cache attached, MB/s omitted)" in out, "content: %r" % out)
    check(pragma(ws.path("new.db"), "application_id") == CACHE_APPLICATION_ID, "a new cache carries the id")
    note = "  note: --cache ignored (needs a tree compare with --content on the real engine, not --replica)\n"
    for extra in (["--content", "--replica"], []):
        code, out, err = ws.run("/benchmark", win(left), win(right), "--repeat", "1", "--cache", "other.db", *extra)
        check(code == 0 and note in out, "note with %r: %r" % (extra, out))
        check("(cache:" not in out, "no cache part: %r" % out)
        check(not os.path.exists(ws.path("other.db")), "no cache made")


def case_cache_refused(ws):
    left, right = make_trees(ws)
    write(ws.path("results.csv"), "label,mode\r\nrun1,tree\r\n")
    os.makedirs(ws.path("dbs"))
    make_database(ws.path("dbs", "notes.db"), "CREATE TABLE notes(id INTEGER PRIMARY KEY, text TEXT);"
                  "INSERT INTO notes(text) VALUES('keep me'); PRAGMA user_version=5;")
    make_database(ws.path("dbs", "tables.db"), "CREATE TABLE people(name TEXT); CREATE TABLE places(name TEXT);")
    make_database(ws.path("dbs", "wal.db"), "PRAGMA journal_mode=WAL; CREATE TABLE notes(text TEXT);")
    make_database(ws.path("dbs", "cache-more.db"), CACHE_SCHEMA + "CREATE TABLE extra(x); PRAGMA user_version=1;")
    cases = (("results.csv", "it is not an SQLite database"),
             ("dbs\\notes.db", "it is a database of another kind (user version 5, tables: notes)"),
             ("dbs\\tables.db", "it is a database of another kind (user version 0, tables: people, places)"),
             ("dbs\\wal.db", "tables: notes"),
             ("dbs\\cache-more.db", "tables: extra, hashes"))
    for name, reason in cases:
        host = ws.path(*name.split("\\"))
        before = read_bytes(host)
        listed = sorted(os.listdir(os.path.dirname(host)))
        code, out, err = ws.run("/benchmark", win(left), win(right), "--content", "--cache", name)
        check(code == 3, "%s: exit %d" % (name, code))
        refusal = "--cache %s is not a hash cache and is left as it is: " % name
        check(any(line.startswith(refusal) and reason in line for line in program_err(err).split("\n")),
              "%s: err %r" % (name, err))
        check(read_bytes(host) == before, "%s: the file is untouched" % name)
        check(sorted(os.listdir(os.path.dirname(host))) == listed, "%s: no file made beside it" % name)
        check(out == "", "%s: nothing on stdout: %r" % (name, out))
    check(pragma(ws.path("dbs", "notes.db"), "user_version") == 5, "the notes keep their version")

    # A cache of an older version, without the application id, is used and
    # then carries the id.
    make_database(ws.path("older.db"), "PRAGMA journal_mode=WAL;" + CACHE_SCHEMA + "PRAGMA user_version=1;"
                  "INSERT INTO hashes VALUES('Z:\\elsewhere\\a.txt', 1, 2, 3, 20000);")
    code, out, err = ws.run("/benchmark", win(left), win(right), "--content", "--repeat", "1", "--cache", "older.db")
    check(code == 0, "older cache: exit %d, err %r" % (code, err))
    check("  cache=older.db (open=1, entries=1)\n" in out, "older cache kept its row: %r" % out)
    check(pragma(ws.path("older.db"), "application_id") == CACHE_APPLICATION_ID, "the older cache got the id")


def case_file_mode(ws):
    write(ws.path("a.txt"), "one\ntwo\nthree\n" * 100)
    write(ws.path("b.txt"), "one\n2\nthree\n" * 100)
    code, out, err = ws.run("/benchmark", "a.txt", "b.txt", "--repeat", "2", "--out", "f.csv")
    check(code == 0, "exit %d err %r" % (code, err))
    tree_header_lines(out, "file", "linediff", "-", 2)
    check(re.search(r"^  total     : min=%s  median=%s ms  \(0 MB, \d+\.\d MB/s\)$" % (NUMBER, NUMBER), out, re.M)
          is not None, "total line: %r" % out)
    check("  content   :" not in out, "no content line")
    rows = read_csv(ws.path("f.csv"))
    check(len(rows) == 2 and rows[1][1:4] == ["file", "linediff", "-"], "rows %r" % rows)
    # A folder against a file is file mode too.
    os.makedirs(ws.path("folder"))
    code, out, err = ws.run("/benchmark", "folder", "a.txt", "--repeat", "1")
    check("  mode=file scenario=linediff engine=-" in out, "folder and file: %r %r" % (out, err))


def case_errors(ws):
    write(ws.path("a.txt"), "one\n")
    code, out, err = ws.run("/benchmark", "a.txt")
    check(code == 3 and out == "" and "the right path is missing\n" + USAGE in program_err(err),
          "missing path: %d %r %r" % (code, out, err))
    code, out, err = ws.run("/benchmark", "a.txt", "missing.txt", "--out", "e.csv")
    check(code == 3 and out == "", "missing file: exit %d, out %r" % (code, out))
    check(re.search(r'^right path "missing\.txt" cannot be used: Error \(2\): .+$', program_err(err), re.M)
          is not None, "err %r" % err)
    check(not os.path.exists(ws.path("e.csv")), "no CSV row")
    # Every refused option ends at once with the option named and the usage.
    for args, message in ((["--repeat", "99999999999999999999"], "--repeat 99999999999999999999 is too large"),
                          (["--levels", "abc"], "--levels must be a whole number"),
                          (["--frobnicate"], "unknown option --frobnicate"),
                          (["--repeat"], "--repeat needs a value"),
                          (["a.txt"], "one path too many")):
        code, out, err = ws.run("/benchmark", "a.txt", "a.txt", *args, timeout=REFUSAL_TIMEOUT_SECONDS)
        check(code == 3 and out == "", "%r: exit %d, out %r" % (args, code, out))
        check(message in program_err(err) and USAGE in program_err(err), "%r: err %r" % (args, err))
    # The CSV cannot be opened: the results are out, the run fails.
    code, out, err = ws.run("/benchmark", "a.txt", "a.txt", "--repeat", "1", "--out", "no-such-folder\\r.csv")
    check(code == 1, "unopenable CSV: exit %d" % code)
    check("could not open --out file: no-such-folder\\r.csv\n" in program_err(err), "err %r" % err)
    check("\nresults (warmup dropped when repeat>2):\n" in out and "  total     :" in out, "results: %r" % out)
    code, out, err = ws.run("--hashbench", "--size", "1", "--repeat", "1", "--out", "no-such-folder\\h.csv")
    check(code == 1 and "could not open --out file" in err and "xxh3-128" in out, "hashbench: %d %r" % (code, err))
    check(not ws.crash_reports(), "no crash report")


def case_non_ascii(ws):
    left, right = ws.path("Проект-日本"), ws.path("右-Проект")
    for side in (left, right):
        write(os.path.join(side, "файл.txt"), "same")
        write(os.path.join(side, "日本", "b.txt"), "same too")
    out_name = "résultats-日本.csv"
    code, out, err = ws.run("/benchmark", win(left), win(right), "--repeat", "1", "--label", "Ω", "--out", out_name)
    check(code == 0, "exit %d err %r" % (code, err))
    tree_header_lines(out, "tree", "quick", "-", 1)
    check("  left =%s\n  right=%s\n" % (win(left), win(right)) in out, "paths on stdout: %r" % out)
    check(out.endswith("  appended to %s\n" % out_name), "appended: %r" % out[-80:])
    rows = read_csv(ws.path(out_name))
    check(len(rows) == 2, "rows %r" % rows)
    record = dict(zip(rows[0], rows[1]))
    check(record["label"] == "Ω" and record["mode"] == "tree", "row %r" % rows[1])
    check(record["left"] == win(left) and record["right"] == win(right), "paths in %r" % rows[1])
    check(int(record["entries"]) >= 2, "entries %r" % rows[1])


def case_csv_labels(ws):
    write(ws.path("a.txt"), "one\n")
    labels = ["a,b", 'say "hi"', "two\nlines", "run1"]
    for label in labels:
        code, out, err = ws.run("/benchmark", "a.txt", "a.txt", "--repeat", "1", "--label", label, "--out", "l.csv")
        check(code == 0, "label %r: exit %d" % (label, code))
    data = read_bytes(ws.path("l.csv"))
    check(data.count(b"\r\n") == 1 + len(labels), "rows end in CR LF, the label's LF kept as is: %r" % data)
    check(b"\r\nrun1,file," in data, "a plain label stays bare: %r" % data)
    rows = read_csv(ws.path("l.csv"))
    check(len(rows) == 1 + len(labels), "rows %r" % rows)
    for row, label in zip(rows[1:], labels):
        check(len(row) == len(rows[0]), "columns of %r" % row)
        check(row[0] == label and row[1] == "file", "label %r read back as %r" % (label, row))
    for label in labels:
        code, out, err = ws.run("--hashbench", "--size", "1", "--repeat", "1", "--label", label, "--out", "h.csv")
        check(code == 0, "hashbench label %r: exit %d" % (label, code))
    rows = read_csv(ws.path("h.csv"))
    check(",".join(rows[0]) == HASH_HEADER and len(rows) == 1 + 3 * len(labels), "rows %r" % rows)
    for index, label in enumerate(labels):
        for row in rows[1 + 3 * index: 4 + 3 * index]:
            check(len(row) == len(rows[0]) and row[0] == label, "label %r read back as %r" % (label, row))


def case_size_refused(ws):
    for option, value in (("--size", "-1"), ("--size", "4G"), ("--size", "18446744073709551615"),
                          ("--size", "99999999"), ("--size", "99999999999999999999"), ("--block", "-5"),
                          ("--repeat", "99999999999999999999"), ("--sise", "1")):
        code, out, err = ws.run("/benchmark", "--hashbench", option, value, "--repeat", "1",
                                timeout=REFUSAL_TIMEOUT_SECONDS)
        check(code == 3, "%s %s: exit %d, err %r" % (option, value, code, err))
        check(option in program_err(err) and USAGE in program_err(err), "message and usage: %r" % err)
        check(out == "", "no banner: %r" % out)
    check(not ws.crash_reports(), "no crash report: %r" % ws.crash_reports())
    code, out, err = ws.run("--hashbench", "--size", "99999999999999999999", timeout=REFUSAL_TIMEOUT_SECONDS)
    check(re.search(r"^--size 99999999999999999999 is too large: at most \d+ MB of available memory$",
                    program_err(err), re.M) is not None, "a size beyond 64 bits is too large: %r" % err)
    code, out, err = ws.run("--hashbench", "--size", "0", "--block", "0", "--repeat", "0")
    check(code == 0 and "  buffer=1 MB  block=1 KB  repeat=1  (warmup dropped when repeat>2)\n" in out,
          "zeros: %d %r" % (code, out))


def lcg_bytes(size):
    state = 11400714819323198485
    data = bytearray(size)
    for i in range(size):
        state = (state * 6364136223846793005 + 1442695040888963407) & 0xFFFFFFFFFFFFFFFF
        data[i] = (state >> 33) & 0xFF
    return bytes(data)


def xxhsum(path, algorithm):
    """XXH3-64 (-H3, "XXH3 (path) = hex") or XXH128 (-H2, "hex  path", high half first)."""
    text = subprocess.run(["xxhsum", "-H%d" % algorithm, path], stdout=subprocess.PIPE, check=True).stdout.decode()
    pattern = r"= ([0-9a-f]{16})$" if algorithm == 3 else r"^([0-9a-f]{32}) "
    found = re.search(pattern, text.strip(), re.M)
    check(found is not None, "xxhsum output %r" % text)
    return found.group(1)


def case_hash_sink(ws):
    data = lcg_bytes(1 << 20)
    write(ws.path("buffer.bin"), data)
    xxh64 = int(xxhsum(ws.path("buffer.bin"), 3), 16)
    xxh128 = xxhsum(ws.path("buffer.bin"), 2)
    folded = int(xxh128[:16], 16) ^ int(xxh128[16:], 16)
    once = 2 * (zlib.crc32(data) + xxh64 + folded) % (1 << 64)
    for repeat in (1, 3):
        code, out, err = ws.run("--hashbench", "--size", "1", "--block", "3", "--repeat", str(repeat), "--out",
                                "s.csv")
        check(code == 0, "exit %d err %r" % (code, err))
        found = re.search(r"^  \(sink=(\d+) -- ignore, defeats dead-code elimination\)$", out, re.M)
        check(found is not None, "sink line in %r" % out)
        check(int(found.group(1)) == once * repeat % (1 << 64),
              "repeat %d: sink %s, want %d" % (repeat, found.group(1), once * repeat % (1 << 64)))
        crc = re.search(r"^crc32 \(zlib\) .* ([\d.]+)x$", out, re.M)
        check(crc is not None and crc.group(1) == "1.00", "crc32 relative speed: %r" % out)
        check(re.search(r"^  chunking cost \(crc32, 3 KB blocks vs one-shot\): [+-]\d+\.\d%$", out, re.M) is not None,
              "chunking cost: %r" % out)
    rows = read_csv(ws.path("s.csv"))
    check(",".join(rows[0]) == HASH_HEADER and len(rows) == 7, "header once: %r" % rows)
    check([row[1] for row in rows[1:4]] == ["crc32 (zlib)", "xxh3-64", "xxh3-128"], "algorithms %r" % rows)
    # An empty file gets the header, a file with rows none.
    write(ws.path("empty.csv"), b"")
    write(ws.path("kept.csv"), b"earlier row\r\n")
    for name in ("empty.csv", "kept.csv"):
        code, out, err = ws.run("--hashbench", "--size", "1", "--repeat", "1", "--out", name)
        check(code == 0, "exit %d" % code)
    check(read_bytes(ws.path("empty.csv")).startswith(HASH_HEADER.encode() + b"\r\n"), "header into an empty file")
    kept = read_bytes(ws.path("kept.csv"))
    check(kept.startswith(b"earlier row\r\n\"\",crc32 (zlib),1,32,1,") and HASH_HEADER.encode() not in kept,
          "no header into a file with rows: %r" % kept)


CASES = {
    "TreeContent": case_tree_content,
    "TreeCache": case_tree_cache,
    "CacheRefused": case_cache_refused,
    "FileMode": case_file_mode,
    "Errors": case_errors,
    "NonAscii": case_non_ascii,
    "CsvLabels": case_csv_labels,
    "SizeRefused": case_size_refused,
    "HashSink": case_hash_sink,
}


def main():
    global EXE, PREFIX
    EXE, PREFIX, name = sys.argv[1], sys.argv[2], sys.argv[3]
    ws = Workspace()
    try:
        CASES[name](ws)
    except Failure as failure:
        print("FAILED %s: %s" % (name, failure))
        return 1
    finally:
        ws.close()
    print("passed %s" % name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
