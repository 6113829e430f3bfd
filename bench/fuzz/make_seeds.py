#!/usr/bin/env python3
"""Seeds of the picture fuzzing (bench/fuzz-images.sh).

    make_seeds.py SEED_FOLDER SOURCES_FOLDER

Writes into SEED_FOLDER a small picture of each format FreeImage reads but
does not save (PCX, SGI, DDS, PSD, Koala), headers that lead into LibRaw's
parsers, and the dependencies' own test pictures up to 64 KiB, taken from
their source packages in SOURCES_FOLDER. The formats FreeImage saves come
from make_seeds.cpp. Existing files are left as they are.
"""
import os
import struct
import sys
import tarfile

SIDE = 8
MAX_SOURCE_PICTURE = 64 * 1024
PICTURE_ENDINGS = ('.tif', '.tiff', '.png', '.jpg', '.jpeg', '.webp', '.exr', '.j2k', '.jp2', '.jxr',
                   '.wdp', '.gif', '.bmp', '.psd', '.pcx', '.tga', '.ppm', '.pgm', '.pbm', '.hdr',
                   '.pfm', '.ico', '.xpm', '.dds', '.sgi', '.rgb')


def grey(x, y):
    return (x * 32 + y * 16) & 0xFF


def pcx():
    # 8-bit grey with a 256-colour palette, rows run-length coded.
    header = struct.pack('<BBBBHHHHHH', 10, 5, 1, 8, 0, 0, SIDE - 1, SIDE - 1, 72, 72)
    header += bytes(48) + struct.pack('<BBHHHH', 0, 1, SIDE, 1, 0, 0) + bytes(54)
    rows = bytearray()
    for y in range(SIDE):
        for x in range(SIDE):
            value = grey(x, y)
            if value >= 0xC0:
                rows.append(0xC1)
            rows.append(value)
    palette = bytes([12]) + bytes(v for i in range(256) for v in (i, i, i))
    return header + bytes(rows) + palette


def sgi():
    # Three channels, verbatim, one byte a channel.
    header = struct.pack('>HBBHHHHII', 474, 0, 1, 3, SIDE, SIDE, 3, 0, 255)
    header += bytes(4) + b'seed'.ljust(80, b'\0') + struct.pack('>I', 0)
    header = header.ljust(512, b'\0')
    planes = bytes(grey(x, y) ^ c * 40 for c in range(3) for y in range(SIDE) for x in range(SIDE))
    return header + planes


def dds():
    # DXT1, one mipmap level: two 4x4 blocks a row.
    flags = 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000
    pixel_format = struct.pack('<II4sIIIII', 32, 0x4, b'DXT1', 0, 0, 0, 0, 0)
    header = struct.pack('<IIIIIII', 124, flags, SIDE, SIDE, SIDE * 2, 0, 0) + bytes(44) + pixel_format
    header += struct.pack('<IIIII', 0x1000, 0, 0, 0, 0)
    blocks = b''.join(struct.pack('<HHI', 0xF800, 0x001F, 0x1B1B1B1B * (i + 1) & 0xFFFFFFFF)
                      for i in range((SIDE // 4) ** 2))
    return b'DDS ' + header + blocks


def psd():
    # RGB, 8 bits a channel, run-length coded planes, no layers.
    header = b'8BPS' + struct.pack('>H6xHIIHH', 1, 3, SIDE, SIDE, 8, 3)
    sections = struct.pack('>III', 0, 0, 0)
    rows = []
    for channel in range(3):
        for y in range(SIDE):
            values = bytes(grey(x, y) ^ channel * 40 for x in range(SIDE))
            rows.append(bytes([SIDE - 1]) + values)
    counts = b''.join(struct.pack('>H', len(r)) for r in rows)
    return header + sections + struct.pack('>H', 1) + counts + b''.join(rows)


def koala():
    # Commodore 64 multicolour bitmap at its load address 0x6000.
    bitmap = bytes((i * 37) & 0xFF for i in range(8000))
    return b'\x00\x60' + bitmap + bytes((i * 11) & 0xFF for i in range(1000)) + bytes(1000) + b'\x00'


def raw_headers():
    # The first bytes LibRaw's format check reads for a few camera formats;
    # the fuzzer grows what follows.
    return {
        'canon.crw': b'II\x1a\x00\x00\x00HEAPCCDR' + bytes(64),
        'fuji.raf': b'FUJIFILMCCD-RAW 0201FF383501' + bytes(128),
        'minolta.mrw': b'\x00MRM\x00\x00\x00\x40' + b'\x00PRD\x00\x00\x00\x18' + bytes(64),
        'riff.avi': b'RIFF\x40\x00\x00\x00AVI LIST\x20\x00\x00\x00' + bytes(64),
        'quicktime.mov': b'\x00\x00\x00\x14ftypqt  \x00\x00\x00\x00qt  ' + b'\x00\x00\x00\x10moov' + bytes(8),
        'arri.ari': b'ARRI\x12\x34\x56\x78' + bytes(120),
        'foveon.x3f': b'FOVb' + bytes(60),
        'sinar.ia': b'\x00\x00\x00\x00SINARRAW' + bytes(56),
    }


def source_pictures(sources):
    for name in sorted(os.listdir(sources)):
        if '.orig.tar' not in name or name.endswith('.asc'):
            continue
        with tarfile.open(os.path.join(sources, name)) as archive:
            for member in archive:
                if (member.isfile() and member.size <= MAX_SOURCE_PICTURE
                        and member.name.lower().endswith(PICTURE_ENDINGS)):
                    package = name.split('_')[0]
                    yield package + '-' + member.name.replace('/', '_'), archive.extractfile(member).read()


def main():
    seeds, sources = sys.argv[1], sys.argv[2]
    os.makedirs(seeds, exist_ok=True)
    pictures = {'hand.pcx': pcx(), 'hand.sgi': sgi(), 'hand.dds': dds(), 'hand.psd': psd(),
                'hand.koa': koala()}
    pictures.update(('raw-' + k, v) for k, v in raw_headers().items())
    pictures.update(source_pictures(sources))
    written = 0
    for name, content in pictures.items():
        path = os.path.join(seeds, name)
        if not os.path.exists(path):
            with open(path, 'wb') as out:
                out.write(content)
            written += 1
    print(f'{written} seeds written, {len(pictures)} in all')


if __name__ == '__main__':
    main()
