#!/usr/bin/env python3
"""The inputs of bench/windowwait.sh and bench/binarycommand.sh, in DATA.

  generate_window_inputs.py DATA [TREE_FILES]

  DATA/small/{left,right}.txt       two 2 KB text files, three lines changed
  DATA/smallbin/{left,right}.bin    two 2 KB binary files, one byte changed
  DATA/smallfolder/{left,right}     ten pairs of such text files
  DATA/trees/{left,right}           TREE_FILES (default 30,000) small files a
                                    side in folders of 100, every pair of equal
                                    size and time, 1% with other content

Written once; kept while this script and the tree size are unchanged.
"""
import hashlib
import os
import random
import sys

BASE_TIME = 1_700_000_000  # whole seconds
PER_FOLDER = 100
SMALLEST = 100
LARGEST = 2000
DIFFERENT_PERCENT = 1
SMALL_BYTES = 2048
FOLDER_PAIRS = 10

WORDS = ("harbor", "lantern", "quay", "tide", "rope", "anchor", "gull", "net", "keel", "mast", "sail", "dock")


def write(path, data, mtime=BASE_TIME):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    os.utime(path, (mtime, mtime))


def small_text(seed, changed):
    """About SMALL_BYTES of lines; the lines in `changed` carry another word."""
    rng = random.Random(seed)
    lines = []
    size = 0
    index = 0
    while size < SMALL_BYTES:
        words = [rng.choice(WORDS) for _ in range(6)]
        if index in changed:
            words[0] = "changed"
        line = f"{index:03d} " + " ".join(words) + "\n"
        lines.append(line)
        size += len(line)
        index += 1
    return "".join(lines).encode()


def small_pair(folder, name, seed):
    write(os.path.join(folder, "left", name), small_text(seed, set()))
    write(os.path.join(folder, "right", name), small_text(seed, {3, 17, 30}))


def write_small(data):
    write(os.path.join(data, "small", "left.txt"), small_text(1, set()))
    write(os.path.join(data, "small", "right.txt"), small_text(1, {3, 17, 30}))
    binary = random.Random(2).randbytes(SMALL_BYTES)
    write(os.path.join(data, "smallbin", "left.bin"), binary)
    write(os.path.join(data, "smallbin", "right.bin"), binary[:1000] + bytes([binary[1000] ^ 0xFF]) + binary[1001:])
    for index in range(FOLDER_PAIRS):
        small_pair(os.path.join(data, "smallfolder"), f"file{index:02d}.txt", 100 + index)


def write_trees(data, files):
    rng = random.Random(30)
    for index in range(files):
        size = rng.randrange(SMALLEST, LARGEST)
        mtime = BASE_TIME + rng.randrange(0, 10_000_000)
        differs = rng.randrange(100) < DIFFERENT_PERCENT
        body = random.Random(index).randbytes(size)
        relative = os.path.join(f"d{index // PER_FOLDER:04d}", f"f{index:06d}.bin")
        write(os.path.join(data, "trees", "left", relative), body, mtime)
        if differs:
            body = body[:-1] + bytes([body[-1] ^ 0xFF])
        write(os.path.join(data, "trees", "right", relative), body, mtime)


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    data = sys.argv[1]
    files = int(sys.argv[2]) if len(sys.argv) == 3 else 30_000
    with open(__file__, "rb") as f:
        stamp = hashlib.sha256(f.read() + str(files).encode()).hexdigest()
    marker = os.path.join(data, "generated")
    if os.path.exists(marker) and open(marker).read() == stamp:
        return
    if os.path.exists(marker):
        os.remove(marker)
    write_small(data)
    write_trees(data, files)
    with open(marker, "w") as f:
        f.write(stamp)


if __name__ == "__main__":
    main()
