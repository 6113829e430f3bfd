#!/usr/bin/env python3
"""Writes a compile database with one entry a source file.

The build compiles its files in batches (CMake's unity build), so its
compile_commands.json names the batch files, not the sources in them. Tools
that read one source at a time (clang-tidy) need each source's own entry:
this gives every source of a batch the batch's command, compiling that source.

Usage: per_source_commands.py BUILD_DIR OUT_DIR
"""
import json
import pathlib
import re
import shlex
import sys

BATCH = re.compile(r"/Unity/unity_\d+_cxx\.cxx$")
INCLUDE = re.compile(r'^#include "(.+)"\s*$')


def expand(entry: dict) -> list[dict]:
    if not BATCH.search(entry["file"]):
        return [entry]
    batch = pathlib.Path(entry["directory"], entry["file"])
    sources = [match.group(1) for line in batch.read_text(encoding="utf-8").splitlines()
               if (match := INCLUDE.match(line))]
    words = shlex.split(entry["command"])
    entries = []
    for source in sources:
        command = [source if word == entry["file"] else word for word in words]
        entries.append({"directory": entry["directory"], "command": shlex.join(command), "file": source})
    return entries


def main() -> int:
    build, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    entries = json.loads((build / "compile_commands.json").read_text(encoding="utf-8"))
    expanded = [one for entry in entries for one in expand(entry)]
    out.mkdir(parents=True, exist_ok=True)
    (out / "compile_commands.json").write_text(json.dumps(expanded, indent=1), encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
