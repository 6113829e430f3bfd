#!/usr/bin/env python3
"""Writes the two trees of bench/report.sh into DATA/left and DATA/right, once:
100 x 10 folders x 100 files of 200 to 8,000 random bytes on each side. The
right tree is a copy with 10 files appended to, 5 same-size edits whose write
time is kept, 5 files deleted, 5 renamed and 5 added. A stamp of this script
marks complete trees; they are made again when the script changes.

usage: generate_report_inputs.py DATA
"""
import hashlib
import os
import random
import shutil
import sys

TOP_FOLDERS = 100
SUB_FOLDERS = 10
FILES = 100
MIN_BYTES = 200
MAX_BYTES = 8000
CHANGES = {'appended': 10, 'edited': 5, 'deleted': 5, 'renamed': 5, 'added': 5}
TIME = 1_765_000_000


def relative_names():
    for top in range(TOP_FOLDERS):
        for sub in range(SUB_FOLDERS):
            for index in range(FILES):
                yield 'd%03d/s%02d/f%03d.bin' % (top, sub, index)


def main():
    data = sys.argv[1]
    with open(__file__, 'rb') as script:
        stamp = hashlib.sha256(script.read()).hexdigest()
    stamp_path = os.path.join(data, 'complete')
    if os.path.exists(stamp_path) and open(stamp_path).read() == stamp:
        return
    for side in ('left', 'right'):
        shutil.rmtree(os.path.join(data, side), ignore_errors=True)
    rng = random.Random(20261214)
    names = list(relative_names())
    for name in names:
        content = rng.randbytes(rng.randint(MIN_BYTES, MAX_BYTES))
        for side in ('left', 'right'):
            path = os.path.join(data, side, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, 'wb') as f:
                f.write(content)
            os.utime(path, (TIME, TIME))

    picked = rng.sample(names, sum(CHANGES.values()))
    right = os.path.join(data, 'right')
    at = 0
    for kind, count in CHANGES.items():
        for name in picked[at:at + count]:
            path = os.path.join(right, name)
            if kind == 'appended':
                with open(path, 'ab') as f:
                    f.write(b'appended\n')
            elif kind == 'edited':
                with open(path, 'r+b') as f:
                    first = f.read(1)
                    f.seek(0)
                    f.write(bytes([first[0] ^ 0xFF]))
                os.utime(path, (TIME, TIME))
            elif kind == 'deleted':
                os.remove(path)
            elif kind == 'renamed':
                os.rename(path, os.path.join(os.path.dirname(path), 'renamed_' + os.path.basename(path)))
            elif kind == 'added':
                added = os.path.join(os.path.dirname(path), 'added_' + os.path.basename(path))
                with open(added, 'wb') as f:
                    f.write(rng.randbytes(rng.randint(MIN_BYTES, MAX_BYTES)))
        at += count
    with open(stamp_path, 'w') as f:
        f.write(stamp)


if __name__ == '__main__':
    main()
