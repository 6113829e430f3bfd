#!/usr/bin/env python3
"""The build constants the about box shows match the source tree the build
was made from: the project version, the revision's first eight hex digits,
the branch and the commit time.

usage: check_version_constants.py <source folder> <generated program_version.h> <project version>
"""
import re
import subprocess
import sys


def git(source, *args):
    return subprocess.run(["git", "-C", source, *args], check=True, capture_output=True, text=True).stdout.strip()


def main():
    source, header, version = sys.argv[1:4]
    with open(header, encoding="utf-8") as f:
        text = f.read()
    constants = dict(re.findall(r'inline constexpr char (k\w+)\[\] = "([^"]*)";', text))
    expected = {
        "kFull": version,
        "kBuildId": git(source, "rev-parse", "--short=8", "HEAD")[:8],
        "kBranch": git(source, "rev-parse", "--abbrev-ref", "HEAD"),
        "kCommitTime": git(source, "log", "-1", "--format=%cd", "--date=format:%Y-%m-%d %H:%M:%S %z", "HEAD"),
    }
    failed = False
    for name, value in expected.items():
        if constants.get(name) != value:
            print(f"FAIL: {name} is {constants.get(name)!r}, the tree says {value!r}")
            failed = True
    if not re.fullmatch(r"\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} [+-]\d{4}", constants.get("kCommitTime", "")):
        print("FAIL: the commit time does not read YYYY-MM-DD hh:mm:ss +hhmm")
        failed = True
    if "Tallowen" not in constants.get("kLegalNotice", ""):
        print("FAIL: the legal notice does not name the maker")
        failed = True
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
