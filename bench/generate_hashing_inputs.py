#!/usr/bin/env python3
"""The folder pair of bench/hashing.sh, in DATA/{left,right}.

  generate_hashing_inputs.py generate DATA [FILES_PER_SIDE]
      writes both trees once: FILES_PER_SIDE files per side (default 50,000)
      in folders of 100, sizes 512 B to 64 KiB log-uniform, plus two pairs of
      100 MiB; every pair of equal size and time, 1% with other content.
      Kept while this script and the file count are unchanged.
  generate_hashing_inputs.py stale DATA
      rewrites every right file with other bytes of the same length and puts
      its write time back.
  generate_hashing_inputs.py restore DATA
      writes the right files as generated again.
"""
import hashlib
import math
import os
import random
import sys

BASE_TIME = 1_700_000_000  # whole seconds
PER_FOLDER = 100
SMALLEST = 512
LARGEST = 64 * 1024
LARGE_PAIRS = 2
LARGE_SIZE = 100 * 1024 * 1024
DIFFERENT_PERCENT = 1


def plan(files_per_side):
    """(relative path, size, mtime, seed, differs) of every pair, in order."""
    rng = random.Random(15)
    pairs = []
    for index in range(files_per_side):
        size = int(math.exp(rng.uniform(math.log(SMALLEST), math.log(LARGEST))))
        mtime = BASE_TIME + rng.randrange(0, 10_000_000)
        differs = rng.randrange(100) < DIFFERENT_PERCENT
        path = os.path.join(f"d{index // PER_FOLDER:04d}", f"f{index:06d}.bin")
        pairs.append((path, size, mtime, index, differs))
    for index in range(LARGE_PAIRS):
        pairs.append((os.path.join("large", f"large_{index}.bin"), LARGE_SIZE, BASE_TIME, files_per_side + index, False))
    return pairs


def content(seed, size):
    return random.Random(seed).randbytes(size)


def write(path, data, mtime):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    os.utime(path, (mtime, mtime))


def right_content(seed, size, differs):
    data = content(seed, size)
    if differs:
        data = data[:-1] + bytes([data[-1] ^ 0xFF])
    return data


def stamp_of(files_per_side):
    with open(__file__, "rb") as f:
        return hashlib.sha256(f.read() + str(files_per_side).encode()).hexdigest()


def generate(out, files_per_side):
    stamp_path = os.path.join(out, "generated.stamp")
    stamp = stamp_of(files_per_side)
    if os.path.exists(stamp_path) and open(stamp_path).read() == stamp:
        return
    print(f"generating {files_per_side} files per side into {out}", file=sys.stderr)
    if os.path.exists(stamp_path):
        os.remove(stamp_path)
    for side in ("left", "right"):
        if os.path.isdir(os.path.join(out, side)):
            for folder, _, names in os.walk(os.path.join(out, side)):
                for name in names:
                    os.remove(os.path.join(folder, name))
    for path, size, mtime, seed, differs in plan(files_per_side):
        data = content(seed, size)
        write(os.path.join(out, "left", path), data, mtime)
        write(os.path.join(out, "right", path), right_content(seed, size, differs), mtime)
    with open(os.path.join(out, "files_per_side"), "w") as f:
        f.write(str(files_per_side))
    with open(stamp_path, "w") as f:
        f.write(stamp)


def files_per_side_of(out):
    with open(os.path.join(out, "files_per_side")) as f:
        return int(f.read())


def stale(out):
    # Until restored, the trees count as not generated.
    stamp_path = os.path.join(out, "generated.stamp")
    if os.path.exists(stamp_path):
        os.remove(stamp_path)
    for path, size, mtime, seed, differs in plan(files_per_side_of(out)):
        data = right_content(seed, size, differs)
        write(os.path.join(out, "right", path), data[1:] + data[:1], mtime)


def restore(out):
    files_per_side = files_per_side_of(out)
    for path, size, mtime, seed, differs in plan(files_per_side):
        write(os.path.join(out, "right", path), right_content(seed, size, differs), mtime)
    with open(os.path.join(out, "generated.stamp"), "w") as f:
        f.write(stamp_of(files_per_side))


def main():
    mode, out = sys.argv[1], sys.argv[2]
    if mode == "generate":
        generate(out, int(sys.argv[3]) if len(sys.argv) > 3 else 50_000)
    elif mode == "stale":
        stale(out)
    elif mode == "restore":
        restore(out)
    else:
        sys.exit(f"unknown mode {mode}")


if __name__ == "__main__":
    main()
