#!/usr/bin/env python3
"""Pictures whose decodes bench/image_peak.sh measures: camera raws (Bayer
and linear DNGs, one of pixels twice as tall as wide, an ARRI file) of 2 and
24 megapixels, their pixels zeros
left as holes in the file, and OpenEXR files of 8000 x 6000 half-float
pixels, in scan lines and in 256 x 256 tiles, zeros too.

usage: image_peak.py <folder>   writes the files there (once) and prints their paths
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, 'tests', 'item'))
import crafted_images  # noqa: E402


def sparse(path, header, size):
    """`header`, then zeros up to `size` bytes, written once."""
    if not os.path.exists(path):
        with open(path + '.part', 'wb') as f:
            f.write(header)
            f.truncate(size)
        os.rename(path + '.part', path)
    return path


def half_exr(path, width, height):
    """Half-float red, green and blue, a scanline a block, each run-length
    encoded: a line of zeros after the codec's byte order and differences is
    a 0 and then 128s, a literal byte and runs of 128."""
    if os.path.exists(path):
        return path
    attribute = crafted_images.exr_attribute
    channels = b''.join(name + b'\0' + struct.pack('<iB3xii', 1, 0, 1, 1) for name in (b'B', b'G', b'R')) + b'\0'
    window = struct.pack('<iiii', 0, 0, width - 1, height - 1)
    header = (b'\x76\x2f\x31\x01' + struct.pack('<I', 2) + attribute(b'channels', b'chlist', channels) +
              attribute(b'compression', b'compression', b'\x01') + attribute(b'dataWindow', b'box2i', window) +
              attribute(b'displayWindow', b'box2i', window) + attribute(b'lineOrder', b'lineOrder', b'\0') +
              attribute(b'pixelAspectRatio', b'float', struct.pack('<f', 1)) +
              attribute(b'screenWindowCenter', b'v2f', struct.pack('<ff', 0, 0)) +
              attribute(b'screenWindowWidth', b'float', struct.pack('<f', 1)) + b'\0')
    line, left = bytearray(b'\xff\x00'), width * 6 - 1
    while left > 0:
        line += bytes([min(left, 128) - 1, 0x80])
        left -= min(left, 128)
    first = len(header) + 8 * height
    table = b''.join(struct.pack('<Q', first + y * (8 + len(line))) for y in range(height))
    with open(path + '.part', 'wb') as f:
        f.write(header + table + b''.join(struct.pack('<ii', y, len(line)) + line for y in range(height)))
    os.rename(path + '.part', path)
    return path


def zero_rle(length):
    """A run-length block of `length` bytes of zeros as the codec stores them:
    after its byte order and differences a 0 and then 128s, a literal byte and
    runs of 128."""
    block, left = bytearray(b'\xff\x00'), length - 1
    while left > 0:
        block += bytes([min(left, 128) - 1, 0x80])
        left -= min(left, 128)
    return bytes(block)


def half_exr_tiled(path, width, height, tile):
    """Half-float red, green and blue in `tile` x `tile` tiles of one level,
    each run-length encoded: a tiled picture is read a row of tiles at a
    time into a cache of its own."""
    if os.path.exists(path):
        return path
    attribute = crafted_images.exr_attribute
    channels = b''.join(name + b'\0' + struct.pack('<iB3xii', 1, 0, 1, 1) for name in (b'B', b'G', b'R')) + b'\0'
    window = struct.pack('<iiii', 0, 0, width - 1, height - 1)
    header = (b'\x76\x2f\x31\x01' + struct.pack('<I', 2 | 0x200) + attribute(b'channels', b'chlist', channels) +
              attribute(b'compression', b'compression', b'\x01') + attribute(b'dataWindow', b'box2i', window) +
              attribute(b'displayWindow', b'box2i', window) + attribute(b'lineOrder', b'lineOrder', b'\0') +
              attribute(b'pixelAspectRatio', b'float', struct.pack('<f', 1)) +
              attribute(b'screenWindowCenter', b'v2f', struct.pack('<ff', 0, 0)) +
              attribute(b'screenWindowWidth', b'float', struct.pack('<f', 1)) +
              attribute(b'tiles', b'tiledesc', struct.pack('<IIB', tile, tile, 0)) + b'\0')
    columns, rows = (width + tile - 1) // tile, (height + tile - 1) // tile
    chunks, at = [], len(header) + 8 * columns * rows
    table = b''
    for y in range(rows):
        for x in range(columns):
            data = zero_rle(min(tile, width - x * tile) * min(tile, height - y * tile) * 6)
            chunks.append(struct.pack('<iiiii', x, y, 0, 0, len(data)) + data)
            table += struct.pack('<Q', at)
            at += len(chunks[-1])
    with open(path + '.part', 'wb') as f:
        f.write(header + table + b''.join(chunks))
    os.rename(path + '.part', path)
    return path


def make_inputs(folder):
    os.makedirs(folder, exist_ok=True)
    files = []
    for name, (width, height) in (('2mp', (1600, 1200)), ('24mp', (6000, 4000))):
        bayer = crafted_images.dng_raw(width, height, with_pixels=False)
        files.append(sparse(os.path.join(folder, 'bayer-%s.dng' % name), bayer, len(bayer) + width * height * 2))
        linear = crafted_images.linear_dng(width, height, with_pixels=False)
        files.append(sparse(os.path.join(folder, 'linear-%s.dng' % name), linear, len(linear) + width * height * 6))
        stretched = crafted_images.dng_raw(width, height, with_pixels=False, rows_scale=2)
        files.append(sparse(os.path.join(folder, 'stretched-%s.dng' % name), stretched,
                            len(stretched) + width * height * 2))
        files.append(sparse(os.path.join(folder, 'arri-%s.ari' % name),
                            crafted_images.arri_raw(width, height, pixel_bytes=0), 4096 + width * height * 12 // 8))
    files.append(half_exr(os.path.join(folder, 'half-rle-8000x6000.exr'), 8000, 6000))
    files.append(half_exr_tiled(os.path.join(folder, 'half-tiled-8000x6000.exr'), 8000, 6000, 256))
    return files


if __name__ == '__main__':
    for path in make_inputs(sys.argv[1]):
        print(path)
