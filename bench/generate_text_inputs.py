#!/usr/bin/env python3
"""Writes the input pairs of the text comparison benchmark into a folder.

    generate_text_inputs.py FOLDER

Each case is FOLDER/<case>/left.txt and right.txt, LF line ends:
  unique     1,000,000 unique lines; the right side has about 1% of its lines
             changed, inserted or deleted (a third each) at random places
  fewvalues  1,000,000 lines drawn from 200 distinct ones; about 1% changed
  reverse    the unique left file against its lines in reverse order
  half       the unique left file with half of its lines changed
  utf16      the unique pair in UTF-16LE with a byte-order mark
  ansi       the unique pair in Windows-1252 with every "e" an "\xe9" (é), so
             that every line holds a byte of 0x80 or more and the files are
             not UTF-8
  tweaked    a 100,000-line log of 100-byte lines with a blank line every 64;
             on the right every line but the blank ones has its time taken changed
  unrelated  two 50,000-line files that share no line

The output depends only on the seed and VERSION. A folder already written by
this VERSION is left as it is, since writing it again gives the same bytes.
"""
import os
import random
import sys

VERSION = "4"
SEED = 20240611
LINES = 1_000_000
TWEAKED_LINES = 100_000
UNRELATED_LINES = 50_000
STAMP = ".generated"

WORDS = (
    "alpha bravo cedar delta ember fjord gamma harbor iris jasper kilo lumen "
    "mango nadir onyx pivot quartz raven sable tundra umber vortex willow "
    "xenon yarrow zephyr amber basalt cobalt dune echo flint granite hazel "
    "indigo juniper kelp lagoon marble nectar opal prism quill russet slate "
    "thistle ultra violet walnut axle yonder zinc"
).split()


def make_tails(rng, count):
    """Word runs of 30 to 36 characters; lines pick one at random."""
    tails = []
    for _ in range(count):
        target = rng.randint(30, 36)
        words = []
        length = -1
        while length < target:
            word = rng.choice(WORDS)
            words.append(word)
            length += len(word) + 1
        tails.append(" ".join(words)[:target].rstrip())
    return tails


def written_by(folder, version):
    """Whether the folder holds all that this version of a generator writes.

    An earlier version's mark is removed, so that an interrupted rewrite is
    written again next time."""
    stamp = os.path.join(folder, STAMP)
    if os.path.exists(stamp):
        with open(stamp) as f:
            if f.read().strip() == version:
                return True
        os.remove(stamp)
    return False


def mark_written(folder, version):
    """Called last, once every file is written."""
    with open(os.path.join(folder, STAMP), "w") as f:
        f.write(version + "\n")


def write_lines(path, lines):
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(lines))
        f.write("\n")


def write_utf16_copy(source, target):
    with open(source, "rb") as f:
        text = f.read().decode("ascii")
    with open(target, "wb") as g:
        g.write(b"\xff\xfe")
        g.write(text.encode("utf-16-le"))


def write_ansi_copy(source, target):
    with open(source, "rb") as f:
        text = f.read().decode("ascii")
    with open(target, "wb") as g:
        g.write(text.replace("e", "\xe9").encode("cp1252"))


def link_or_copy(source, target):
    if os.path.exists(target):
        os.remove(target)
    try:
        os.link(source, target)
    except OSError:
        with open(source, "rb") as f, open(target, "wb") as g:
            g.write(f.read())


def unique_left(tails, rng):
    mask = len(tails) - 1
    bits = rng.getrandbits
    return ["line %07d %s" % (i, tails[bits(12) & mask]) for i in range(LINES)]


def unique_right(left, tails, rng):
    # Changed and inserted lines carry their position in their text, so every
    # line of both files stays unique.
    right = []
    rand = rng.random
    for i, line in enumerate(left):
        r = rand()
        if r < 0.0033:
            right.append("line %07d changed %s" % (i, rng.choice(tails)))
        elif r < 0.0067:
            continue
        elif r < 0.01:
            right.append("inserted %07d %s" % (i, rng.choice(tails)))
            right.append(line)
        else:
            right.append(line)
    return right


def few_values(tails, rng):
    values = ["%03d %s" % (v, tails[v]) for v in range(200)]
    left = [values[rng.randrange(200)] for _ in range(LINES)]
    # A changed line takes another of the 200 values, so the right side has no
    # line that is not also on the left: the matcher cannot anchor on a
    # unique line.
    right = list(left)
    for i in range(LINES):
        if rng.random() < 0.01:
            current = right[i]
            while right[i] == current:
                right[i] = values[rng.randrange(200)]
    return left, right


def half_changed(left, tails, rng):
    rand = rng.random
    return [("line %07d changed %s" % (i, rng.choice(tails))) if rand() < 0.5 else line
            for i, line in enumerate(left)]


def log_line(i, took):
    """About 100 bytes: a time, a worker, a request and what it cost."""
    return ("2026-12-13 %02d:%02d:%02d.%03d worker-%02d request %08d path /api/v2/items/%06d "
            "took %5d ms bytes %7d" % (i // 3600000 % 24, i // 60000 % 60, i // 1000 % 60, i % 1000,
                                                  i % 17, i, i * 7 % 1000000, took, i * 131 % 9999991))


def tweaked_log(rng):
    left = []
    right = []
    for i in range(TWEAKED_LINES):
        if i % 64 == 63:
            left.append("")
            right.append("")
            continue
        took = rng.randrange(1, 5000)
        left.append(log_line(i, took))
        right.append(log_line(i, took + 1 + rng.randrange(100)))
    return left, right


def unrelated_pair(tails, rng):
    left = ["left %06d %s" % (i, tails[rng.randrange(len(tails))]) for i in range(UNRELATED_LINES)]
    right = ["right %06d %s" % (i, tails[rng.randrange(len(tails))]) for i in range(UNRELATED_LINES)]
    return left, right


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: generate_text_inputs.py FOLDER")
    folder = sys.argv[1]
    if written_by(folder, VERSION):
        return
    for case in ("unique", "fewvalues", "reverse", "half", "utf16", "ansi", "tweaked", "unrelated"):
        os.makedirs(os.path.join(folder, case), exist_ok=True)

    rng = random.Random(SEED)
    tails = make_tails(rng, 4096)
    left = unique_left(tails, rng)
    unique = os.path.join(folder, "unique", "left.txt")
    write_lines(unique, left)
    write_lines(os.path.join(folder, "unique", "right.txt"), unique_right(left, tails, rng))

    for side in ("left.txt", "right.txt"):
        write_utf16_copy(os.path.join(folder, "unique", side), os.path.join(folder, "utf16", side))
        write_ansi_copy(os.path.join(folder, "unique", side), os.path.join(folder, "ansi", side))

    link_or_copy(unique, os.path.join(folder, "reverse", "left.txt"))
    write_lines(os.path.join(folder, "reverse", "right.txt"), left[::-1])

    link_or_copy(unique, os.path.join(folder, "half", "left.txt"))
    write_lines(os.path.join(folder, "half", "right.txt"), half_changed(left, tails, rng))
    del left

    few_left, few_right = few_values(tails, rng)
    write_lines(os.path.join(folder, "fewvalues", "left.txt"), few_left)
    write_lines(os.path.join(folder, "fewvalues", "right.txt"), few_right)

    tweaked_left, tweaked_right = tweaked_log(rng)
    write_lines(os.path.join(folder, "tweaked", "left.txt"), tweaked_left)
    write_lines(os.path.join(folder, "tweaked", "right.txt"), tweaked_right)

    unrelated_left, unrelated_right = unrelated_pair(tails, rng)
    write_lines(os.path.join(folder, "unrelated", "left.txt"), unrelated_left)
    write_lines(os.path.join(folder, "unrelated", "right.txt"), unrelated_right)

    # Last, so an interrupted run is written again next time.
    mark_written(folder, VERSION)


if __name__ == "__main__":
    main()
