#!/usr/bin/env python3
"""Writes the input pairs of the text memory benchmark into a folder.

    generate_textmemory_inputs.py FOLDER

Each case is FOLDER/<case>/left.txt and right.txt, LF line ends:
  empty16m     16,777,217 empty lines against one line "x": every line a row
               of the report, and one past a power of two
  appended10m  10,000,000 lines "a" against the same with a line "b" after them
  pair32m      33,554,431 lines "a" on each side (the most lines a side may
               have is 33,554,432), the right one with its middle line "b"
  ends32m      the same pair with other first and last lines on each side, so
               that no common start or end covers it
  refused      33,554,433 empty lines, one past the limit, against "x"
  ab20k        20,000 lines, each "a" or "b" at random (Python's random.seed(1),
               one random.choice("ab") a line, the left file first): no line
               is unique, so the matcher works without anchors

The output depends only on VERSION. A folder already written by this VERSION
is left as it is, since writing it again gives the same bytes.
"""
import os
import random
import sys

from generate_text_inputs import mark_written, write_lines, written_by

VERSION = "1"
LIMIT = 33_554_432
CHUNK = 1 << 20


def write_repeated(path, line, count, first=None, last=None, middle=None):
    """count lines of `line`; the first, last or middle one replaced when given."""
    with open(path, "wb") as f:
        done = 0
        if first is not None:
            f.write(first)
            done = 1
        end = count - (1 if last is not None else 0)
        middle_at = count // 2 if middle is not None else -1
        while done < end:
            if done == middle_at:
                f.write(middle)
                done += 1
                continue
            stop = min(end, done + CHUNK)
            if done < middle_at < stop:
                stop = middle_at
            f.write(line * (stop - done))
            done = stop
        if last is not None:
            f.write(last)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: generate_textmemory_inputs.py FOLDER")
    folder = sys.argv[1]
    if written_by(folder, VERSION):
        return
    cases = ("empty16m", "appended10m", "pair32m", "ends32m", "refused", "ab20k")
    for case in cases:
        os.makedirs(os.path.join(folder, case), exist_ok=True)
    path = lambda case, side: os.path.join(folder, case, side)

    write_repeated(path("empty16m", "left.txt"), b"\n", (1 << 24) + 1)
    write_repeated(path("empty16m", "right.txt"), b"x\n", 1)

    write_repeated(path("appended10m", "left.txt"), b"a\n", 10_000_000)
    write_repeated(path("appended10m", "right.txt"), b"a\n", 10_000_001, last=b"b\n")

    write_repeated(path("pair32m", "left.txt"), b"a\n", LIMIT - 1)
    write_repeated(path("pair32m", "right.txt"), b"a\n", LIMIT - 1, middle=b"b\n")

    write_repeated(path("ends32m", "left.txt"), b"a\n", LIMIT - 1, first=b"left first\n", last=b"left last\n")
    write_repeated(path("ends32m", "right.txt"), b"a\n", LIMIT - 1, first=b"right first\n", last=b"right last\n")

    write_repeated(path("refused", "left.txt"), b"\n", LIMIT + 1)
    write_repeated(path("refused", "right.txt"), b"x\n", 1)

    random.seed(1)
    left = [random.choice("ab") for _ in range(20_000)]
    right = [random.choice("ab") for _ in range(20_000)]
    write_lines(path("ab20k", "left.txt"), left)
    write_lines(path("ab20k", "right.txt"), right)

    # Last, so an interrupted run is written again next time.
    mark_written(folder, VERSION)


if __name__ == "__main__":
    main()
