#!/usr/bin/env python3
"""Small pictures whose headers give more pixels than the program decodes:
a 12 KB BMP of 64 x 100,000,000 stored top-down (a negative height, 19 GB
were it decoded) and a valid PNG of 30,000 x 30,000 grey pixels (900 MB).

usage: oversized_images.py <folder>   writes tall.bmp and square.png there
"""
import os
import struct
import sys
import zlib

TALL = (64, 100_000_000)
SQUARE = (30_000, 30_000)


def write_tall_bmp(path, width=TALL[0], height=TALL[1], pixel_bytes=12 * 1024):
    """24 bits a pixel, rows from the top (negative height); the pixels stop
    after `pixel_bytes`."""
    info = struct.pack('<IiiHHIIiiII', 40, width, -height, 1, 24, 0, 0, 2835, 2835, 0, 0)
    offset = 14 + len(info)
    head = b'BM' + struct.pack('<IHHI', offset + pixel_bytes, 0, 0, offset)
    with open(path, 'wb') as f:
        f.write(head + info + bytes(range(256)) * (pixel_bytes // 256))


def png_chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))


def write_square_png(path, width=SQUARE[0], height=SQUARE[1]):
    """8-bit grey, every row black; compressed row block by row block."""
    rows_per_block = 1000
    block = (b'\0' + bytes(width)) * rows_per_block
    packer = zlib.compressobj(9)
    data = bytearray()
    for first in range(0, height, rows_per_block):
        count = min(rows_per_block, height - first)
        data += packer.compress(block if count == rows_per_block else block[:count * (width + 1)])
    data += packer.flush()
    header = struct.pack('>IIBBBBB', width, height, 8, 0, 0, 0, 0)
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + png_chunk(b'IHDR', header) + png_chunk(b'IDAT', bytes(data)) +
                png_chunk(b'IEND', b''))


def write_all(folder):
    write_tall_bmp(os.path.join(folder, 'tall.bmp'))
    write_square_png(os.path.join(folder, 'square.png'))


if __name__ == '__main__':
    write_all(sys.argv[1])
