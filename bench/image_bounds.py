#!/usr/bin/env python3
"""Peak memory and time of `/report` on image files made to cost the decoder
far more than their bytes (tests/item/crafted_images.py), each against a copy
with one byte appended, and on pairs of genuine pictures at the bound.

usage: image_bounds.py <corvanta.exe> <data folder> [<limit seconds>]

Prints one line a file: its name and size, the run's exit code, seconds and
peak resident memory (of the Wine process the program runs in), and the
first row of the report. A run past the limit is killed and shown as such.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, 'tests', 'item'))
import crafted_images  # noqa: E402


def black_png(path, width, height, depth, colour_type, channels):
    """A sound PNG of black pixels, compressed a block of rows at a time."""
    row = b'\0' + bytes(width * channels * depth // 8)
    rows_per_block = max(1, (64 << 20) // len(row))
    packer = zlib.compressobj(9)
    data = bytearray()
    for first in range(0, height, rows_per_block):
        data += packer.compress(row * min(rows_per_block, height - first))
    data += packer.flush()
    header = struct.pack('>IIBBBBB', width, height, depth, colour_type, 0, 0, 0)
    chunk = crafted_images.png_chunk
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', bytes(data)) + chunk(b'IEND', b''))


def make_inputs(folder):
    crafted = os.path.join(folder, 'crafted')
    if not os.path.isdir(crafted):
        crafted_images.write_all(crafted + '.part')
        os.rename(crafted + '.part', crafted)
    genuine = os.path.join(folder, 'genuine')
    if not os.path.isdir(genuine):
        os.makedirs(genuine + '.part')
        # The deep PNG of 16,000 x 16,000 at 16 bits a channel with alpha, whole.
        black_png(os.path.join(genuine + '.part', 'rgba16-16000.png'), 16000, 16000, 16, 6, 4)
        # Genuine pairs at the bound: 8 bits a channel with alpha and without.
        black_png(os.path.join(genuine + '.part', 'rgba-16384.png'), 16384, 16384, 8, 6, 4)
        black_png(os.path.join(genuine + '.part', 'rgb-16384.png'), 16384, 16384, 8, 2, 3)
        os.rename(genuine + '.part', genuine)
    with open(os.path.join(crafted, 'short16-16384.pgm'), 'wb') as f:
        f.write(b'P5\n16384 16384\n65535\n' + bytes(100))
    names = ['thumb-jfxx.jpg', 'thumb-exif.jpg', 'thumb-subifd.tif', 'thumb-exififd.tif', 'thumb-resource.psd',
             'deep-rgba16.psd', 'deep.hdr', 'deep.pfm', 'inner-png.ico', 'short.pgm', 'short16.pgm',
             'short16-16384.pgm', 'preview.exr', 'tall.exr', 'cut-header.exr', 'pair-half.bmp']
    files = [os.path.join(crafted, name) for name in names]
    files += [os.path.join(genuine, name) for name in sorted(os.listdir(genuine))]
    return files


def windows_path(path):
    return 'Z:' + path.replace('/', '\\')


def run(exe, left, right, out, limit):
    """Exit code (None when killed), seconds and peak resident bytes."""
    with tempfile.TemporaryFile() as output:
        start = time.monotonic()
        child = subprocess.Popen(['wine', exe, '/report', windows_path(left), windows_path(right), '--out',
                                  windows_path(out), '--format', 'text', '--include-equal'],
                                 stdin=subprocess.DEVNULL, stdout=output, stderr=subprocess.DEVNULL)
        killed = threading.Event()

        def kill():
            killed.set()
            child.kill()
        stopper = threading.Timer(limit, kill)
        stopper.start()
        try:
            _, status, usage = os.wait4(child.pid, 0)
        finally:
            stopper.cancel()
        seconds = time.monotonic() - start
    code = None if killed.is_set() else os.waitstatus_to_exitcode(status)
    return code, seconds, usage.ru_maxrss * 1024


def first_row(report):
    """The first compared row of a text report: the summary or reason."""
    try:
        with open(report, encoding='utf-8', errors='replace') as f:
            lines = [line.rstrip('\n') for line in f]
    except OSError:
        return '(no report)'
    for line in lines:
        if ('x' in line and ('pixels' in line or 'bytes  -' in line)) or 'Binary file' in line:
            return ' '.join(line.split())[:150]
    return (lines[-1] if lines else '(empty)').strip()[:150]


def main():
    exe, folder = sys.argv[1], sys.argv[2]
    limit = float(sys.argv[3]) if len(sys.argv) > 3 else 120
    files = make_inputs(folder)
    with tempfile.TemporaryDirectory() as scratch:
        for path in files:
            name = os.path.basename(path)
            other = os.path.join(scratch, 'other-' + name)
            shutil.copyfile(path, other)
            with open(other, 'ab') as f:
                f.write(b'x')
            # The genuine pictures are compared with themselves: both decode.
            right = path if name.startswith(('rgb', 'rgba')) else other
            out = os.path.join(scratch, name + '.txt')
            code, seconds, peak = run(exe, path, right, out, limit)
            shown = 'killed' if code is None else 'exit %d' % code
            print('%-22s %10d B  %-7s %8.2f s  %6d MB  %s' % (name, os.path.getsize(path), shown, seconds,
                                                             peak >> 20, first_row(out)), flush=True)


if __name__ == '__main__':
    main()
