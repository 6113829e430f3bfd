#!/usr/bin/env python3
"""Checks what the build puts beside corvanta.exe: every page of the help
window's topic table exists in build/help, every link between help pages
resolves, every help topic a message of the program names by its title is
a page of that title, and THIRD-PARTY-NOTICES.txt names every library linked
into the exe with a licence text.

usage: check_help_and_notices.py <source folder> <build folder> pages|notices
"""
import os
import re
import sys

# The static libraries of the dependency prefix that the exe links, by the
# heading the notices give them.
LINKED = {
    "libarchive.a": "libarchive", "libexpat.a": "Expat", "libz.a": "zlib", "libbz2.a": "bzip2", "liblzma.a": "liblzma",
    "libzstd.a": "Zstandard", "liblz4.a": "LZ4", "libsqlite3.a": "SQLite", "libfreeimage.a": "FreeImage",
    "libpng16.a": "libpng", "libjpeg.a": "libjpeg-turbo", "libwebp.a": "libwebp", "libwebpdemux.a": "libwebp",
    "libwebpmux.a": "libwebp", "libtiff.a": "LibTIFF", "libImath.a": "Imath", "libIex.a": "OpenEXR",
    "libIlmThread.a": "OpenEXR", "libOpenEXR.a": "OpenEXR", "libopenjp2.a": "OpenJPEG", "libjpegxr.a": "jxrlib",
    "libjxrglue.a": "jxrlib", "libraw.a": "LibRaw", "libsodium.a": "libsodium",
}
HEADER_ONLY = ["{fmt}", "spdlog", "CLI11", "xxHash", "Boost", "MinGW-w64 runtime", "GCC runtime"]
# Test-only libraries of the prefix.
NOT_IN_EXE = {"libgtest.a", "libgmock.a", "libgtest_main.a"}
LICENCE_WORDS = re.compile(r"licen[cs]e|permission is hereby granted|redistribution and use", re.I)


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def check_pages(source, build):
    with open(os.path.join(source, "src", "ux", "help_window.cpp"), encoding="utf-8") as f:
        # A topic is a number or a named help_topic constant.
        table = re.findall(r'\{(?:\d+|help_topic::\w+), "([a-z0-9_]+\.htm)"\}', f.read())
    if len(table) < 70:
        fail(f"topic table not found ({len(table)} entries)")
    folder = os.path.join(build, "help")
    missing = sorted({page for page in table if not os.path.isfile(os.path.join(folder, page))})
    if missing:
        fail(f"pages of the topic table missing from build/help: {missing}")
    broken = []
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), encoding="utf-8") as f:
            for link in re.findall(r'href="([^"]+)"', f.read()):
                target = link.split("?", 1)[0].split("#", 1)[0]
                if not os.path.isfile(os.path.join(folder, target)):
                    broken.append(f"{name} -> {link}")
    if broken:
        fail(f"links that do not resolve: {broken}")
    if not os.path.isfile(os.path.join(folder, "help.htm")):
        fail("help.htm missing")
    check_named_topics(source)
    print(f"{len(set(table))} pages of the topic table present, every link resolves")


def check_named_topics(source):
    """A box that sends the user to a help topic names a title the help has."""
    with open(os.path.join(source, "help", "pages.txt"), encoding="utf-8") as f:
        titles = {line.split("|", 1)[1].strip() for line in f if line.startswith("@@ ") and "|" in line}
    unknown = []
    for folder, _, files in os.walk(os.path.join(source, "src")):
        for name in files:
            if not name.endswith((".cpp", ".h")):
                continue
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                # In the source: \"Title\" help topic
                for title in re.findall(r'\\"([^"\\]+)\\" help topic', f.read()):
                    if title not in titles:
                        unknown.append(f"{name}: {title}")
    if unknown:
        fail(f"help topics named that no page has as its title: {unknown}")


def sections(text):
    parts = re.split(r"^={78}\r?\n(.+?)\r?\n={78}\r?$", text, flags=re.M)
    return {parts[i].strip(): parts[i + 1] for i in range(1, len(parts) - 1, 2)}


def check_notices(source, build):
    with open(os.path.join(source, "cmake", "Dependencies.cmake"), encoding="utf-8") as f:
        libraries = set(re.findall(r"corvanta_static_lib\(\w+ (\S+\.a)", f.read())) - NOT_IN_EXE
    unknown = sorted(libraries - set(LINKED))
    if unknown:
        fail(f"libraries without a notices heading in this check: {unknown}")
    with open(os.path.join(build, "THIRD-PARTY-NOTICES.txt"), encoding="utf-8") as f:
        found = sections(f.read())
    wanted = sorted({LINKED[name] for name in libraries} | set(HEADER_ONLY))
    for heading in wanted:
        matches = [body for title, body in found.items() if title.startswith(heading)]
        if not matches:
            fail(f"no notice for {heading}")
        if not LICENCE_WORDS.search(matches[0]) or len(matches[0]) < 200:
            fail(f"the notice of {heading} holds no licence text")
    print(f"{len(wanted)} libraries, each with its licence text")


def main():
    source, build, what = sys.argv[1:4]
    check_pages(source, build) if what == "pages" else check_notices(source, build)


if __name__ == "__main__":
    main()
