#!/usr/bin/env python3
"""Checks that the picture codecs allocate only where the program's
allocation hooks see it, and only on the decoding thread.

A picture's decode is bounded by an allowance that src/util/allocation_hooks.cpp
keeps: the link wraps malloc, calloc, realloc and free, and the program
replaces operator new, so every static library calling those by name is
counted. A library that allocates through the C runtime's own DLL entries
(_aligned_malloc, _strdup and the like, reached through their __imp_
pointers) or through the system's heaps would escape the allowance, and one
that starts threads would allocate on threads that have none. This lists
each codec library's undefined symbols (nm) and fails on any such name.

usage: check_codec_allocations.py NM LIBRARY_FOLDER
"""
import os
import subprocess
import sys

# The codecs FreeImage decodes through, and FreeImage itself.
CODECS = [
    'libfreeimage.a', 'libjpeg.a', 'libpng16.a', 'libtiff.a', 'libwebp.a', 'libwebpmux.a', 'libwebpdemux.a',
    'libopenjp2.a', 'libraw.a', 'libOpenEXR.a', 'libIex.a', 'libIlmThread.a', 'libImath.a', 'libjpegxr.a',
    'libjxrglue.a', 'libz.a',
]

# Allocations the hooks would not see: the C runtime's entries that allocate
# inside its DLL, and the system's heaps and pages.
ESCAPING_ALLOCATORS = {
    '_aligned_malloc', '_aligned_realloc', '_aligned_recalloc', '_aligned_free', '_aligned_offset_malloc',
    '_aligned_offset_realloc', '_strdup', '_wcsdup', '_mbsdup', 'strdup', 'wcsdup', '_getcwd', '_wgetcwd',
    '_getdcwd', '_fullpath', '_wfullpath', '_tempnam', '_wtempnam', '_expand', '_recalloc', '_msize',
    'HeapAlloc', 'HeapReAlloc', 'HeapCreate', 'VirtualAlloc', 'VirtualAllocEx', 'GlobalAlloc', 'LocalAlloc',
    'CoTaskMemAlloc', 'SysAllocString',
}

# Threads of a library's own, whose allocations no allowance would follow.
THREAD_STARTS = {'CreateThread', '_beginthread', '_beginthreadex', 'pthread_create', 'TlsAlloc'}
# std::thread's start, by its mangled name's stem.
STD_THREAD_START = '_ZNSt6thread15_M_start_thread'


def undefined_symbols(nm, library):
    output = subprocess.run([nm, '-u', library], check=True, capture_output=True, text=True).stdout
    return {line.split()[-1] for line in output.splitlines() if line.strip() and not line.endswith(':')}


def main():
    nm, folder = sys.argv[1], sys.argv[2]
    failures = []
    for name in CODECS:
        path = os.path.join(folder, name)
        if not os.path.exists(path):
            failures.append('%s: missing' % name)
            continue
        for symbol in sorted(undefined_symbols(nm, path)):
            plain = symbol[len('__imp_'):] if symbol.startswith('__imp_') else symbol
            if plain in ESCAPING_ALLOCATORS:
                failures.append('%s allocates past the hooks: %s' % (name, symbol))
            elif plain in THREAD_STARTS or plain.startswith(STD_THREAD_START):
                failures.append('%s starts threads: %s' % (name, symbol))
    for failure in failures:
        print(failure)
    if not failures:
        print('%d codec libraries allocate through the hooks alone, on the calling thread' % len(CODECS))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
