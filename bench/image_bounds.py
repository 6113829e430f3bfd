#!/usr/bin/env python3
"""Peak memory and time of `/report` on image files made to cost the decoder
far more than their bytes (tests/item/crafted_images.py), each against a copy
with one byte appended, on files that only look like pictures by their size,
and on pairs of genuine pictures at the bound, with each program given.

usage: image_bounds.py <data folder> <limit seconds> <corvanta.exe>...

Prints one line a file: its name and size, then for each program the run's
exit code, seconds and peak resident memory (of the Wine process the program
runs in), and last the first row of the last program's report. A run past
the limit is killed and shown as such; one whose console output holds
LibRaw's own "unknown file: Unexpected end of file" is marked "eof!".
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


def write_once(path, make):
    if not os.path.exists(path):
        with open(path + '.part', 'wb') as f:
            f.write(make())
        os.rename(path + '.part', path)
    return path


def arri_file(path, width, height):
    """An ARRI raw of that size whose 12-bit pixels are all there, zeros
    (written sparse)."""
    if not os.path.exists(path):
        with open(path + '.part', 'wb') as f:
            f.write(crafted_images.arri_raw(width, height, pixel_bytes=0))
            f.truncate(4096 + width * height * 12 // 8)
        os.rename(path + '.part', path)
    return path


def tiled_jpeg_xr(path, side=11200, tiles=700):
    """A JPEG XR of side x side pixels in tiles x tiles tiles (JxrEncApp)."""
    if os.path.exists(path) or not shutil.which('JxrEncApp'):
        return path if os.path.exists(path) else None
    with tempfile.TemporaryDirectory() as scratch:
        source = os.path.join(scratch, 'picture.bmp')
        convert_args = ['convert', '-size', '%dx%d' % (side, side), 'gradient:#f0a040-#2050c0', '-type',
                        'TrueColor', 'BMP3:' + source]
        subprocess.run(convert_args, check=True)
        subprocess.run(['JxrEncApp', '-i', source, '-o', path + '.part.jxr', '-q', '0.5', '-U', str(tiles),
                        str(tiles)], check=True, stdout=subprocess.DEVNULL)
    os.rename(path + '.part.jxr', path)
    return path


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
             'short16-16384.pgm', 'preview.exr', 'tall.exr', 'cut-header.exr', 'pair-half.bmp',
             'precincts.j2k', 'precincts-2048.j2k', 'many-tiles.j2k', 'many-tiles-16.j2k', 'wide-palette.jp2',
             'huge-tile.tif', 'cut-rle.tga', 'cut-rle.pcx', 'cut.dng', 'nested.avi', 'nested.mov', 'leaf-chain.mos',
             'leaf-loop.mos', 'exif-fan-out.tif']
    # A folder made before a file was added to the crafted ones gets it now.
    for name in names:
        if not os.path.exists(os.path.join(crafted, name)) and name in crafted_images.CRAFTED:
            write_once(os.path.join(crafted, name), crafted_images.CRAFTED[name])
    files = [os.path.join(crafted, name) for name in names]
    # Files past the first round's counts: a raw of 8,000 x 8,000 and of
    # 42 megapixels, 32-bit BMPs of 1,152 MiB (a pair makes 2,304 MiB), a
    # progressive JPEG, a GIF and an SGI near the bound, animations of many
    # frames and a JPEG XR of 490,000 tiles.
    issue = os.path.join(folder, 'allowance')
    os.makedirs(issue, exist_ok=True)
    files.append(arri_file(os.path.join(issue, 'frame.ari'), 8000, 8000))
    files.append(arri_file(os.path.join(issue, 'frame-42mp.ari'), 7500, 5600))
    files.append(write_once(os.path.join(issue, 'half-bound.bmp'),
                            lambda: crafted_images.bmp_header_only(16384, 18432, 32)))
    files.append(write_once(os.path.join(issue, 'near-bound.jpg'), lambda: crafted_images.jpeg_with_size(
        crafted_images.small_jpeg(progressive=True), 19000, 19000)))
    files.append(write_once(os.path.join(issue, 'near-bound.gif'), lambda: oversized_gif(16384, 36864)))
    files.append(write_once(os.path.join(issue, 'near-bound.sgi'), lambda: oversized_sgi(16384, 36000)))
    bitstream = crafted_images.one_pixel_webp_bitstream()
    for frames in (25000, 50000, 100000, 200000):
        files.append(write_once(os.path.join(issue, 'frames-%dk.webp' % (frames // 1000)),
                                lambda frames=frames: crafted_images.animated_webp(frames, bitstream)))
    jxr = tiled_jpeg_xr(os.path.join(issue, 'tiles.jxr'))
    if jxr:
        files.append(jxr)
    # Files a camera raw's size alone made pictures of.
    for size in crafted_images.RAW_TABLE_SIZES:
        files.append(write_once(os.path.join(issue, 'text-%d.txt' % size),
                                lambda size=size: crafted_images.text_of_size(size)))
    files.append(write_once(os.path.join(issue, 'binary-786432.bin'),
                            lambda: crafted_images.binary_of_size(786432)))
    files += [os.path.join(genuine, name) for name in sorted(os.listdir(genuine))]
    return files


def oversized_gif(width, height):
    """A GIF screen and image descriptor of that size, and no pixels."""
    screen = b'GIF89a' + struct.pack('<HHBBB', width, height, 0, 0, 0)
    return screen + b'\x2c' + struct.pack('<HHHHB', 0, 0, width, height, 0) + b'\x08\x01\x00\x3b'


def oversized_sgi(width, height):
    """An uncompressed 4-channel SGI header of that size, and no pixels."""
    header = struct.pack('>HBBHHHH', 474, 0, 1, 3, width, height, 4) + struct.pack('>ii', 0, 255)
    return header + bytes(512 - len(header))


def windows_path(path):
    return 'Z:' + path.replace('/', '\\')


def run(exe, left, right, out, limit):
    """Exit code (None when killed), seconds, peak resident bytes and what
    the program wrote to the console."""
    with tempfile.TemporaryFile() as output:
        start = time.monotonic()
        child = subprocess.Popen(['wine', exe, '/report', windows_path(left), windows_path(right), '--out',
                                  windows_path(out), '--format', 'text', '--include-equal'],
                                 stdin=subprocess.DEVNULL, stdout=output, stderr=subprocess.STDOUT)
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
        output.seek(0)
        console = output.read().decode('utf-8', errors='replace')
    code = None if killed.is_set() else os.waitstatus_to_exitcode(status)
    return code, seconds, usage.ru_maxrss * 1024, console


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
    folder, limit, exes = sys.argv[1], float(sys.argv[2]), sys.argv[3:]
    files = make_inputs(folder)
    print('%-22s %11s  ' % ('file', 'bytes') + '  '.join('%-26s' % ('program %d' % (i + 1)) for i in range(len(exes))) +
          '  first row of the last program', flush=True)
    with tempfile.TemporaryDirectory() as scratch:
        for path in files:
            name = os.path.basename(path)
            other = os.path.join(scratch, 'other-' + name)
            # The genuine pictures are compared with themselves: both decode.
            # A text is compared with a copy one word apart; the RLE files
            # cut short with a byte-identical copy.
            if name.startswith(('rgb', 'rgba')):
                other = path
            elif name.startswith('text-'):
                with open(path, 'rb') as f:
                    data = bytearray(f.read())
                at = len(data) // 2 - len(data) // 2 % 56
                data[at:at + 9] = b'the slow '
                with open(other, 'wb') as f:
                    f.write(data)
            else:
                shutil.copyfile(path, other)
                if not name.startswith('cut-rle'):
                    with open(other, 'ab') as f:
                        f.write(b'x')
            cells = []
            out = None
            for index, exe in enumerate(exes):
                out = os.path.join(scratch, '%d-%s.txt' % (index, name))
                code, seconds, peak, console = run(exe, path, other, out, limit)
                said_eof = 'unknown file: Unexpected end of file' in console
                shown = 'killed' if code is None else 'exit %d' % code
                cells.append('%-7s %7.2f s %6d MB%s' % (shown, seconds, peak >> 20, ' eof!' if said_eof else ''))
            print('%-22s %11d  %s  %s' % (name, os.path.getsize(path), '  '.join('%-26s' % c for c in cells),
                                          first_row(out)), flush=True)
            if os.path.exists(other) and other != path:
                os.remove(other)


if __name__ == '__main__':
    main()
