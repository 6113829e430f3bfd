#!/usr/bin/env python3
"""What the shipped program does with each input the picture fuzzing found:
`/report` on a pair of the input and an ordinary picture of the same name,
under Wine, stopped at a time limit.

usage: replay_findings.py <limit seconds> <corvanta.exe> FILE|FOLDER...

Prints one line a file: its name and size, the run's exit code (or
"killed" past the limit), seconds, peak resident memory of the Wine process
the program runs in, and the first row of the report, which says what the
input was taken for or why it was not decoded, or, when the comparison
failed, the reason the program gave. A folder gives its files,
the reports (`*.txt`) and logs a fuzzing run writes beside its findings
left out.
"""
import os
import re
import sys
import tempfile

from image_bounds import black_png, run

# The ordinary side of each pair: a sound PNG of 64 x 64 8-bit RGB pixels.
ORDINARY_SIDE = 64
PNG_COLOUR = 2
PNG_DEPTH = 8
RGB_CHANNELS = 3
# What a fuzzing run writes beside its inputs.
NOT_INPUTS = ('.txt', '.log')


# A row of a text report: the left and right line numbers (or '-'), then
# its marker and text.
REPORT_ROW = re.compile(r'^\s*(\d+|-)\s+(\d+|-)\s')
# What the program says on the console when the comparison itself failed.
COMPARE_FAILED = 'compare failed:'
SHOWN_CHARACTERS = 150


def first_row(report, console):
    """The report's first row, which says what the input was taken for, or
    the reason the comparison failed when no report was written."""
    try:
        with open(report, encoding='utf-8', errors='replace') as f:
            for line in f:
                if REPORT_ROW.match(line):
                    return ' '.join(line.split())[:SHOWN_CHARACTERS]
        return '(no row)'
    except OSError:
        pass
    for line in console.splitlines():
        if COMPARE_FAILED in line:
            return line.strip()[:SHOWN_CHARACTERS]
    return '(no report)'


def inputs(paths):
    for path in paths:
        if os.path.isdir(path):
            for name in sorted(os.listdir(path)):
                full = os.path.join(path, name)
                if os.path.isfile(full) and not name.endswith(NOT_INPUTS):
                    yield full
        else:
            yield path


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    limit, exe, paths = float(sys.argv[1]), sys.argv[2], sys.argv[3:]
    print('%-48s %9s  %-7s %9s %8s  %s' % ('file', 'bytes', 'exit', 'seconds', 'peak', 'first row of the report'),
          flush=True)
    with tempfile.TemporaryDirectory() as scratch:
        ordinary = os.path.join(scratch, 'ordinary')
        os.mkdir(ordinary)
        for path in inputs(paths):
            name = os.path.basename(path)
            other = os.path.join(ordinary, name)
            black_png(other, ORDINARY_SIDE, ORDINARY_SIDE, PNG_DEPTH, PNG_COLOUR, RGB_CHANNELS)
            out = os.path.join(scratch, name + '.report.txt')
            code, seconds, peak, console = run(exe, path, other, out, limit)
            shown = 'killed' if code is None else str(code)
            print('%-48s %9d  %-7s %7.2f s %5d MB  %s' % (name, os.path.getsize(path), shown, seconds, peak >> 20,
                                                         first_row(out, console)), flush=True)
            os.remove(other)
            if os.path.exists(out):
                os.remove(out)


if __name__ == '__main__':
    main()
