#!/usr/bin/env python3
"""Checks that the files compiled together in one batch of a test program
define no helper under the same name.

Test programs are compiled in batches, one translation unit a batch (CMake's
unity build). Two files of a batch that each define a helper of one name in
an anonymous namespace no longer compile, which is found at once; but where
the two differ in their parameters, a call in one file can quietly take the
other file's helper. This lists, for every batch, the names each file defines
at namespace scope and fails where one name comes from two files. A file
that must keep such a name is compiled alone (SKIP_UNITY_BUILD_INCLUSION in
tests/CMakeLists.txt).

The names are read off the start of each line, as the sources are formatted
here (namespace contents are not indented): functions, constants, types,
aliases and macros.

Usage: check_unity_batches.py BUILD_DIR
"""
import pathlib
import re
import sys

# A function definition: a return type, the name and its parameters, not a
# declaration ending in ';'.
FUNCTION = re.compile(
    r"^(?!TEST|INSTANTIATE|return|namespace|using namespace|else|if|for|while|switch|#|}|//)"
    r"[A-Za-z_][\w:<>,\s*&\[\]]*?[\s*&]([A-Za-z_]\w*)\s*\((?!.*;\s*$)")
DEFINITIONS = [
    FUNCTION,
    re.compile(r"^(?:static\s+|inline\s+)*(?:constexpr|const)\s[^=;(]*?\b([A-Za-z_]\w*)\s*(?:=|\{|\[)"),
    re.compile(r"^(?:struct|class|enum(?:\s+class)?|union)\s+([A-Za-z_]\w*)"),
    re.compile(r"^using\s+([A-Za-z_]\w*)\s*="),
    re.compile(r"^#define\s+([A-Za-z_]\w*)"),
    re.compile(r"^(?:static\s+)?(?:std::[\w:<>, ]+|int|bool|size_t|auto|[A-Z]\w+)\s+([a-z_]\w*)\s*(?:=|;|\{)"),
]
# Overloads that are meant to stand side by side: gtest's printers, one a
# type, and the entry point that only the test main defines.
SHARED_NAMES = {"PrintTo", "main"}
INCLUDE = re.compile(r'^#include "(.+)"\s*$')


def names_defined(source: pathlib.Path) -> set[str]:
    names = set()
    for line in source.read_text(encoding="utf-8", errors="replace").splitlines():
        for pattern in DEFINITIONS:
            match = pattern.match(line)
            if match:
                names.add(match.group(1))
                break
    return names - SHARED_NAMES


def batch_clashes(batch: pathlib.Path) -> list[str]:
    owners: dict[str, list[str]] = {}
    for line in batch.read_text(encoding="utf-8").splitlines():
        match = INCLUDE.match(line)
        if not match:
            continue
        source = pathlib.Path(match.group(1))
        for name in names_defined(source):
            owners.setdefault(name, []).append(source.name)
    return [f"{batch.parent.parent.name}: '{name}' is defined in {', '.join(files)}"
            for name, files in sorted(owners.items()) if len(files) > 1]


def main() -> int:
    build = pathlib.Path(sys.argv[1])
    batches = sorted(build.glob("tests/CMakeFiles/*/Unity/unity_*.cxx"))
    if not batches:
        print(f"no batches under {build}/tests: the test programs are not compiled in batches")
        return 1
    clashes = [clash for batch in batches for clash in batch_clashes(batch)]
    for clash in clashes:
        print(clash)
    print(f"{len(batches)} batches, {len(clashes)} names defined twice")
    return 1 if clashes else 0


if __name__ == "__main__":
    sys.exit(main())
