#!/usr/bin/env python3
"""Seeds of the picture fuzzing (bench/fuzz-images.sh).

    make_seeds.py SEED_FOLDER SOURCES_FOLDER

Writes into SEED_FOLDER a small picture of each format FreeImage reads but
does not save (PCX, SGI, DDS, PSD, Koala), headers that lead into LibRaw's
parsers, whole small camera raws that LibRaw decodes (DNG, CR2, NEF, ARW,
each laid out here as its maker lays it out, through a different loader),
and the dependencies' own test pictures up to 64 KiB, taken from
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
    # The first bytes LibRaw's format check reads for a few camera formats,
    # whose rest the fuzzer grows, and whole raws of the commonest ones.
    return {
        'canon.crw': b'II\x1a\x00\x00\x00HEAPCCDR' + bytes(64),
        'fuji.raf': b'FUJIFILMCCD-RAW 0201FF383501' + bytes(128),
        'minolta.mrw': b'\x00MRM\x00\x00\x00\x40' + b'\x00PRD\x00\x00\x00\x18' + bytes(64),
        'riff.avi': b'RIFF\x40\x00\x00\x00AVI LIST\x20\x00\x00\x00' + bytes(64),
        'quicktime.mov': b'\x00\x00\x00\x14ftypqt  \x00\x00\x00\x00qt  ' + b'\x00\x00\x00\x10moov' + bytes(8),
        'arri.ari': b'ARRI\x12\x34\x56\x78' + bytes(120),
        'foveon.x3f': b'FOVb' + bytes(60),
        'sinar.ia': b'\x00\x00\x00\x00SINARRAW' + bytes(56),
        'seed.dng': dng(),
        'seed-lossless.dng': dng_lossless(),
        'canon.cr2': cr2(),
        'canon-uncompressed.cr2': cr2(lossless=False),
        'nikon.nef': nef(),
        'sony.arw': arw(),
        'sony-uncompressed.arw': arw(compressed=False),
    }


# TIFF field types.
BYTE, ASCII, SHORT, LONG, RATIONAL, UNDEFINED, SRATIONAL = 1, 2, 3, 4, 5, 7, 10
TYPE_BYTES = {BYTE: 1, ASCII: 1, SHORT: 2, LONG: 4, RATIONAL: 8, UNDEFINED: 1, SRATIONAL: 8}
# LibRaw takes no raw narrower or lower than 22 pixels.
RAW_SIDE = 32


class Tiff:
    """A TIFF laid out by hand: directories whose entries may point at other
    directories or at blobs, in either byte order, after a header of the
    caller's (a CR2's is longer than TIFF's own)."""

    def __init__(self, order='<'):
        self.order = order
        self.ifds = []
        self.next = {}
        self.blobs = []

    def ifd(self, entries, following=None):
        # entries: (tag, type, values); values are bytes for ASCII and
        # UNDEFINED, else numbers, or ('ifd', n) / ('blob', n) for an offset.
        # following: the directory chained after this one.
        self.ifds.append(entries)
        self.next[len(self.ifds) - 1] = following
        return len(self.ifds) - 1

    def blob(self, content):
        self.blobs.append(content)
        return len(self.blobs) - 1

    def _value_bytes(self, kind, values, offsets):
        o = self.order
        if kind in (ASCII, UNDEFINED):
            return values
        numbers = [offsets[v] if isinstance(v, tuple) else v for v in values]
        if kind in (RATIONAL, SRATIONAL):
            code = 'i' if kind == SRATIONAL else 'I'
            return b''.join(struct.pack(o + code * 2, n, d) for n, d in zip(numbers[::2], numbers[1::2]))
        code = {BYTE: 'B', SHORT: 'H', LONG: 'I'}[kind]
        return struct.pack(o + code * len(numbers), *numbers)

    def build(self, header_bytes):
        def ifd_size(entries):
            size = 2 + 12 * len(entries) + 4
            for tag, kind, values in entries:
                count = len(values) // (2 if kind in (RATIONAL, SRATIONAL) else 1)
                length = count * TYPE_BYTES[kind]
                if length > 4:
                    size += length + (length & 1)
            return size
        offsets, at = {}, header_bytes
        for i, entries in enumerate(self.ifds):
            offsets[('ifd', i)] = at
            at += ifd_size(entries)
        for i, content in enumerate(self.blobs):
            offsets[('blob', i)] = at
            at += len(content) + (len(content) & 1)
        out = bytearray()
        for i, entries in enumerate(self.ifds):
            start = offsets[('ifd', i)]
            extra_at = start + 2 + 12 * len(entries) + 4
            head, extra = bytearray(struct.pack(self.order + 'H', len(entries))), bytearray()
            for tag, kind, values in sorted(entries, key=lambda e: e[0]):
                count = len(values) // (2 if kind in (RATIONAL, SRATIONAL) else 1)
                data = self._value_bytes(kind, values, offsets)
                head += struct.pack(self.order + 'HHI', tag, kind, count)
                if len(data) <= 4:
                    head += data.ljust(4, b'\0')
                else:
                    head += struct.pack(self.order + 'I', extra_at + len(extra))
                    extra += data + b'\0' * (len(data) & 1)
            following = self.next[i]
            head += struct.pack(self.order + 'I', 0 if following is None else offsets[('ifd', following)])
            out += head + extra
        for content in self.blobs:
            out += content + b'\0' * (len(content) & 1)
        return offsets, bytes(out)


def cfa_samples(order, bits):
    # A Bayer mosaic of a gradient, one sample in a 16-bit word, or packed
    # 12 bits (two samples in three bytes) where bits is 12.
    values = [((x * 97 + y * 61) % (1 << bits)) for y in range(RAW_SIDE) for x in range(RAW_SIDE)]
    if bits == 12:
        packed = bytearray()
        for a, b in zip(values[::2], values[1::2]):
            packed += bytes([a >> 4, (a & 15) << 4 | b >> 8, b & 255])
        return bytes(packed)
    return struct.pack(order + 'H' * len(values), *values)


def raw_entries(tiff, samples, bits, compression=1, tiled=False):
    # The entries of a raw's mosaic, RGGB: one strip, or one tile.
    data = tiff.blob(samples)
    if tiled:
        layout = [(322, LONG, [RAW_SIDE]), (323, LONG, [RAW_SIDE]), (324, LONG, [('blob', data)]),
                  (325, LONG, [len(samples)])]
    else:
        layout = [(273, LONG, [('blob', data)]), (278, LONG, [RAW_SIDE]), (279, LONG, [len(samples)])]
    return layout + [(254, LONG, [0]), (256, LONG, [RAW_SIDE]), (257, LONG, [RAW_SIDE]),
                     (258, SHORT, [bits]), (259, SHORT, [compression]), (262, SHORT, [32803]),
                     (277, SHORT, [1]), (284, SHORT, [1]), (33421, SHORT, [2, 2]), (33422, BYTE, [0, 1, 1, 2])]


def camera(make, model):
    return [(271, ASCII, make.encode() + b'\0'), (272, ASCII, model.encode() + b'\0'),
            (306, ASCII, b'2024:01:02 03:04:05\0')]


def dng():
    tiff = Tiff('<')
    entries = raw_entries(tiff, cfa_samples('<', 16), 16) + camera('Seed', 'Seed DNG') + [
        (50706, BYTE, [1, 4, 0, 0]), (50707, BYTE, [1, 1, 0, 0]),
        (50708, ASCII, b'Seed DNG\0'), (50714, LONG, [64]), (50717, LONG, [4095]),
        (50721, SRATIONAL, [10000, 10000, 0, 10000, 0, 10000, 0, 10000, 10000, 10000,
                            0, 10000, 0, 10000, 0, 10000, 10000, 10000]),
        (50728, RATIONAL, [1, 2, 1, 1, 2, 3]), (50778, SHORT, [21])]
    tiff.ifd(entries)
    offsets, body = tiff.build(8)
    return b'II*\0' + struct.pack('<I', offsets[('ifd', 0)]) + body


def lossless_jpeg(width, components, height, bits):
    # A lossless JPEG (SOF3) whose every difference is zero: one Huffman code
    # of one bit for difference category 0, and all its samples that bit.
    def segment(marker, body):
        return bytes([0xFF, marker]) + struct.pack('>H', len(body) + 2) + body
    table = bytes([0x00]) + bytes([1] + [0] * 15) + bytes([0])
    frame = struct.pack('>BHHB', bits, height, width, components)
    frame += b''.join(bytes([c + 1, 0x11, 0]) for c in range(components))
    scan = bytes([components]) + b''.join(bytes([c + 1, 0x00]) for c in range(components)) + bytes([1, 0, 0])
    samples = bytes((width * components * height + 7) // 8)
    return b'\xff\xd8' + segment(0xC4, table) + segment(0xC3, frame) + segment(0xDA, scan) + samples + b'\xff\xd9'


def dng_lossless():
    # The DNG with its mosaic in one lossless JPEG tile, as most DNG writers
    # store it.
    tiff = Tiff('<')
    entries = raw_entries(tiff, lossless_jpeg(RAW_SIDE, 1, RAW_SIDE, 12), 12, compression=7, tiled=True)
    entries += camera('Seed', 'Seed DNG') + [(50706, BYTE, [1, 4, 0, 0]), (50717, LONG, [4095])]
    tiff.ifd(entries)
    offsets, body = tiff.build(8)
    return b'II*\0' + struct.pack('<I', offsets[('ifd', 0)]) + body


def cr2(lossless=True):
    # Canon: the TIFF header, "CR" 2.0 and the raw directory's offset; a
    # first directory with the camera and its Exif directory, whose maker
    # note is a directory of Canon's (of values short enough to need no
    # offsets, which Canon counts from the file's start), chained to the
    # raw's: a lossless JPEG of two interleaved columns, as Canon writes it,
    # or the mosaic uncompressed.
    mosaic = lossless_jpeg(RAW_SIDE // 2, 2, RAW_SIDE, 14) if lossless else cfa_samples('<', 16)
    note = Tiff('<')
    note.ifd([(0x0010, LONG, [0x80000285]), (0x0009, ASCII, b'Seed\0'), (0x000C, LONG, [1234])])
    _, note_body = note.build(0)
    tiff = Tiff('<')
    raw = tiff.ifd(raw_entries(tiff, mosaic, 14, compression=6 if lossless else 1)
                   + [(0xC5D8, LONG, [1]), (0xC5E0, LONG, [1])])
    exif = tiff.ifd([(33434, RATIONAL, [1, 100]), (37500, UNDEFINED, note_body)])
    first = tiff.ifd(camera('Canon', 'Canon EOS 5D Mark III') + [(34665, LONG, [('ifd', exif)])], following=raw)
    offsets, body = tiff.build(16)
    return (b'II*\0' + struct.pack('<I', offsets[('ifd', first)]) + b'CR\x02\0'
            + struct.pack('<I', offsets[('ifd', raw)]) + body)


def nef():
    # Nikon, big-endian: the raw as a sub-directory, 12-bit packed, and a
    # maker note that is a TIFF of its own after "Nikon" (its offsets count
    # from its own header).
    note = Tiff('>')
    note.ifd([(0x0001, UNDEFINED, b'0210'), (0x0002, SHORT, [0, 200]),
              (0x000C, RATIONAL, [2, 1, 3, 2, 1, 1, 1, 1]), (0x0093, SHORT, [3])])
    _, note_body = note.build(8)
    tiff = Tiff('>')
    raw = tiff.ifd(raw_entries(tiff, cfa_samples('>', 12), 12))
    exif = tiff.ifd([(33434, RATIONAL, [1, 100]), (34855, SHORT, [200]),
                     (37500, UNDEFINED, b'Nikon\0\x02\x10\0\0MM\0*\0\0\0\x08' + note_body)])
    first = tiff.ifd(camera('NIKON CORPORATION', 'NIKON D700') + [
        (330, LONG, [('ifd', raw)]), (34665, LONG, [('ifd', exif)])])
    offsets, body = tiff.build(8)
    return b'MM\0*' + struct.pack('>I', offsets[('ifd', first)]) + body


def arw(compressed=True):
    # Sony: the raw in a sub-directory, in Sony's compression of a byte a
    # sample (ARW2, blocks of 16 pixels) or uncompressed 16-bit as the newer
    # bodies can write it, and the SR2 private directory's pointer.
    tiff = Tiff('<')
    if compressed:
        blocks = bytes((i * 37) & 0xFF for i in range(RAW_SIDE * RAW_SIDE))
        raw = tiff.ifd(raw_entries(tiff, blocks, 8, compression=32767))
    else:
        raw = tiff.ifd(raw_entries(tiff, cfa_samples('<', 16), 14))
    private = tiff.ifd([(0x7200, LONG, [0]), (0x7201, LONG, [0]), (0x7221, LONG, [0])])
    first = tiff.ifd(camera('SONY', 'ILCE-7RM2') + [(330, LONG, [('ifd', raw)]), (50740, LONG, [('ifd', private)])])
    offsets, body = tiff.build(8)
    return b'II*\0' + struct.pack('<I', offsets[('ifd', first)]) + body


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
