#!/usr/bin/env python3
"""Writes THIRD-PARTY-NOTICES.txt: every library linked into corvanta.exe
with its copyright and licence text, taken from the copyright files of the
sources it was built from (the Debian source packages the dependency prefix
was built from, and the Debian packages of the header-only libraries and of
the MinGW runtime).

usage: third_party_notices.py <dependency sources folder> <output file>
"""
import glob
import os
import re
import sys
import tarfile

# (library, Debian source package) of the static libraries in the exe.
BUILT = [
    ("libarchive", "libarchive"),
    ("Expat", "expat"),
    ("zlib", "zlib"),
    ("bzip2", "bzip2"),
    ("liblzma (XZ Utils)", "xz-utils"),
    ("Zstandard", "libzstd"),
    ("LZ4", "lz4"),
    ("SQLite", "sqlite3"),
    ("libsodium", "libsodium"),
    ("FreeImage", "freeimage"),
    ("libpng", "libpng1.6"),
    ("libjpeg-turbo", "libjpeg-turbo"),
    ("libwebp", "libwebp"),
    ("LibTIFF", "tiff"),
    ("Imath", "imath"),
    ("OpenEXR", "openexr"),
    ("OpenJPEG", "openjpeg2"),
    ("jxrlib (JPEG XR)", "jxrlib"),
    ("LibRaw", "libraw"),
]
# (library, installed Debian package) of the header-only libraries and the runtime.
INSTALLED = [
    ("{fmt}", "libfmt-dev"),
    ("spdlog", "libspdlog-dev"),
    ("CLI11", "libcli11-dev"),
    ("xxHash", "libxxhash-dev"),
    ("Boost (Stacktrace and the headers it uses)", "libboost1.74-dev"),
    ("MinGW-w64 runtime", "mingw-w64-x86-64-dev"),
    ("GCC runtime (libgcc, libstdc++, winpthreads)", "gcc-mingw-w64-x86-64-posix-runtime"),
]
# Boost's file lists every file of the whole collection; its one licence says it all.
SHORTENED = {"libboost1.74-dev"}
RULE = "=" * 78


def file_in(archives, pattern):
    for archive in reversed(archives):
        with tarfile.open(archive) as tar:
            for member in tar.getmembers():
                if member.isfile() and re.fullmatch(pattern, member.name):
                    return tar.extractfile(member).read().decode("utf-8", "replace")
    return None


def debian_copyright(sources, package):
    """debian/copyright from the newest debian tarball of the package, else the
    licence file at the top of its upstream tarball."""
    debian = sorted(glob.glob(os.path.join(sources, f"{package}_*.debian.tar.*")))
    text = file_in(debian, r"(?:[^/]+/)?debian/copyright")
    if text is None:
        upstream = [a for a in sorted(glob.glob(os.path.join(sources, f"{package}_*.orig.tar.*")))
                    if not a.endswith(".asc")]
        text = file_in(upstream, r"[^/]+/(?:debian/copyright|LICENSE|COPYING|LICENSE\.txt|COPYING\.txt)")
    if text is None:
        raise SystemExit(f"no copyright file for {package} in {sources}")
    return text


def shortened(text):
    head = text.split("\n\n", 1)[0]
    match = re.search(r"^License: BSL-1\.0\n(?: .*\n?)+", text, re.M)
    if not match:
        raise SystemExit("Boost's licence paragraph not found")
    return head + "\n\n" + match.group(0)


def main():
    sources, output = sys.argv[1], sys.argv[2]
    parts = [
        "THIRD-PARTY NOTICES\n\n"
        "Corvanta includes the following libraries, linked into corvanta.exe.\n"
        "Each is listed with the copyright and licence text of the sources it was\n"
        "built from.\n"
    ]
    entries = [(name, debian_copyright(sources, package)) for name, package in BUILT]
    for name, package in INSTALLED:
        path = f"/usr/share/doc/{package}/copyright"
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        entries.append((name, shortened(text) if package in SHORTENED else text))
    for name, text in entries:
        parts.append(f"{RULE}\n{name}\n{RULE}\n\n{text.strip()}\n")
    data = "\n".join(parts).replace("\r\n", "\n").replace("\n", "\r\n").encode("utf-8")
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    temporary = output + ".part"
    with open(temporary, "wb") as f:
        f.write(data)
    os.replace(temporary, output)


if __name__ == "__main__":
    main()
