#!/usr/bin/env python3
"""Writes the folder trees of bench/folders.sh once into DATA/<case>/{left,right}.

Every file gets a whole-second write time. A case is rebuilt only when this
script changed since it was written (its hash is kept beside the case).
"""
import hashlib
import os
import random
import shutil
import sys

BASE_TIME = 1_700_000_000  # whole seconds
WORDS = ["alpha", "bravo", "delta", "gamma", "kilo", "lima", "oscar", "sierra", "tango", "zulu"]


def write(path, size, mtime):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(b"x" * size)
    os.utime(path, (mtime, mtime))


def name_of(folder, index, rng):
    return f"{WORDS[rng.randrange(len(WORDS))]}_report_{folder:04d}_{index:03d}.dat"


def main_case(out, folders=1000, per_folder=100, seed=1):
    """1% sizes and 1% times changed; 0.5% each only left, only right, moved, renamed."""
    rng = random.Random(seed)
    left, right = os.path.join(out, "left"), os.path.join(out, "right")
    kinds = ["same"] * 960 + ["size"] * 10 + ["time"] * 10 + ["left"] * 5 + ["right"] * 5 + ["moved"] * 5 + ["renamed"] * 5
    for folder in range(folders):
        sub = f"d{folder:04d}"
        for index in range(per_folder):
            name = name_of(folder, index, rng)
            size = rng.randrange(1, 4000)
            mtime = BASE_TIME + rng.randrange(0, 10_000_000)
            kind = kinds[rng.randrange(len(kinds))]
            if kind != "right":
                write(os.path.join(left, sub, name), size, mtime)
            if kind == "left":
                continue
            target_sub, target_name, target_size, target_mtime = sub, name, size, mtime
            if kind == "size":
                target_size += 1
            elif kind == "time":
                target_mtime += 3600
            elif kind == "moved":
                target_sub = f"d{(folder + 1 + rng.randrange(folders - 1)) % folders:04d}"
            elif kind == "renamed":
                target_name = name.replace(".dat", "_edited.dat")
            elif kind == "right":
                target_name = "new_" + name
            write(os.path.join(right, target_sub, target_name), target_size, target_mtime)


def one_folder(out, count=100_000, seed=2):
    rng = random.Random(seed)
    for side in ("left", "right"):
        for index in range(count):
            write(os.path.join(out, side, f"file_{index:06d}.dat"), 1 + index % 997, BASE_TIME + index)
    # A few differences so that the case is not all equal.
    for index in range(0, count, 1000):
        write(os.path.join(out, "right", f"file_{index:06d}.dat"), 2000 + rng.randrange(100), BASE_TIME + index)


def renamed_in_each(out, folders=100, per_folder=1000):
    for folder in range(folders):
        for index in range(per_folder):
            name = f"{WORDS[index % len(WORDS)]}_notes_{index:04d}.txt"
            size, mtime = 10 + index, BASE_TIME + index
            write(os.path.join(out, "left", f"p{folder:03d}", name), size, mtime)
            renamed = name.replace(".txt", "_edited.txt") if index % 10 == 0 else name
            write(os.path.join(out, "right", f"p{folder:03d}", renamed), size, mtime)


def unrelated(out, folders=100, per_folder=1000, seed=4):
    rng = random.Random(seed)
    for folder in range(folders):
        for side, prefix in (("left", "IMG_"), ("right", "DSC_")):
            for index in range(per_folder):
                number = rng.randrange(10_000)
                write(os.path.join(out, side, f"f{folder:03d}", f"{prefix}{number:04d}_{index:04d}.JPG"),
                      1 + rng.randrange(5000), BASE_TIME + rng.randrange(1_000_000))


def moved_projects(out, folders=1000, names=100):
    for folder in range(folders):
        for index in range(names):
            name = f"module_{index:03d}.cpp"
            size, mtime = 100 + (folder * names + index) % 9000, BASE_TIME + folder * names + index
            write(os.path.join(out, "left", f"proj{folder:04d}", name), size, mtime)
            write(os.path.join(out, "right", "archive", f"proj{folder:04d}", name), size, mtime)


def nested(out, depth=300, per_level=300):
    """A chain of folders, each holding files, so that its cost per entry compares with the main case's."""
    for side in ("left", "right"):
        path = os.path.join(out, side)
        for level in range(depth):
            path = os.path.join(path, f"n{level % 10}")
            for index in range(per_level):
                write(os.path.join(path, f"leaf_{index:03d}.txt"), 5 + level + index, BASE_TIME + level)
    # One difference at the bottom.
    write(os.path.join(path, "leaf_000.txt"), 1000, BASE_TIME)


CASES = {
    "main": main_case,
    "one_folder": one_folder,
    "renamed_in_each": renamed_in_each,
    "unrelated": unrelated,
    "moved_projects": moved_projects,
    "nested": nested,
}


def main():
    data = sys.argv[1]
    wanted = sys.argv[2:] or list(CASES)
    with open(__file__, "rb") as f:
        stamp = hashlib.sha256(f.read()).hexdigest()
    for name in wanted:
        out = os.path.join(data, name)
        stamp_file = os.path.join(out, ".generated")
        if os.path.exists(stamp_file) and open(stamp_file).read() == stamp:
            continue
        shutil.rmtree(out, ignore_errors=True)
        print(f"generating {name} ...", file=sys.stderr)
        CASES[name](out)
        with open(stamp_file, "w") as f:
            f.write(stamp)


if __name__ == "__main__":
    main()
