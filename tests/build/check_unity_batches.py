#!/usr/bin/env python3
"""Checks that the files compiled together in one batch define no helper
under the same name and open no namespace for the files after them.

The program's libraries and the test programs are compiled in batches, one
translation unit a batch (CMake's unity build). Two files of a batch that
each define a helper of one name in an anonymous namespace no longer
compile, which is found at once; but where the two differ in their
parameters, a call in one file can quietly take the other file's helper.
Likewise a `using namespace` at file scope reaches every file after it in the
batch and can change what their calls find. This lists, for every batch, the
names each file defines at namespace scope and fails where one name comes
from two files, or where a batched file opens a namespace at file scope
(other than the standard library's literals). A file that must keep such a
name is compiled alone (SKIP_UNITY_BUILD_INCLUSION in src/CMakeLists.txt and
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
USING_DIRECTIVE = re.compile(r"^using namespace\s+([\w:]+)\s*;")
# Namespaces of literal suffixes only: opening them cannot change a call.
LITERAL_NAMESPACE = re.compile(r"^std(::\w+)?::\w*literals$")


def names_defined(lines: list[str]) -> set[str]:
    names = set()
    for line in lines:
        for pattern in DEFINITIONS:
            match = pattern.match(line)
            if match:
                names.add(match.group(1))
                break
    return names - SHARED_NAMES


def namespaces_opened(lines: list[str]) -> list[str]:
    opened = []
    for line in lines:
        match = USING_DIRECTIVE.match(line)
        if match and not LITERAL_NAMESPACE.match(match.group(1)):
            opened.append(match.group(1))
    return opened


def batch_clashes(batch: pathlib.Path) -> list[str]:
    target = batch.parent.parent.name
    owners: dict[str, list[str]] = {}
    clashes = []
    for line in batch.read_text(encoding="utf-8").splitlines():
        match = INCLUDE.match(line)
        if not match:
            continue
        source = pathlib.Path(match.group(1))
        lines = source.read_text(encoding="utf-8", errors="replace").splitlines()
        for name in names_defined(lines):
            owners.setdefault(name, []).append(source.name)
        clashes += [f"{target}: {source.name} opens namespace '{name}' for the files after it"
                    for name in namespaces_opened(lines)]
    return clashes + [f"{target}: '{name}' is defined in {', '.join(files)}"
                      for name, files in sorted(owners.items()) if len(files) > 1]


def main() -> int:
    build = pathlib.Path(sys.argv[1])
    batches = sorted(build.glob("*/CMakeFiles/*/Unity/unity_*.cxx"))
    for folder in ("src", "tests"):
        if not any(batch.is_relative_to(build / folder) for batch in batches):
            print(f"no batches under {build / folder}: its targets are not compiled in batches")
            return 1
    clashes = [clash for batch in batches for clash in batch_clashes(batch)]
    for clash in clashes:
        print(clash)
    print(f"{len(batches)} batches, {len(clashes)} clashes")
    return 1 if clashes else 0


if __name__ == "__main__":
    sys.exit(main())
