#!/usr/bin/env python3
"""Small image files made to cost the decoder far more than their bytes: a
thumbnail or second picture that claims a huge size beside a tiny main
picture, a main picture of deep pixels (16 bits a channel, floats), a pair
that fits alone but not together, and files cut short just past their
header. Base pictures come from ImageMagick (`convert`).

usage: crafted_images.py <folder>   writes the files listed in CRAFTED there
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

# The size every thumbnail and second picture claims, and the one a file cut
# short claims.
HUGE_THUMBNAIL = (16384, 16384)
SUBIFD_PICTURE = (26000, 26000)
PSD_THUMBNAIL = (30000, 30000)
CUT_SHORT = (2048, 2048)


def convert(*args):
    subprocess.run(['convert', *args], check=True, stdout=subprocess.DEVNULL)


def made_by_convert(*args, suffix):
    """The bytes of a picture ImageMagick writes."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, 'picture' + suffix)
        convert(*args, path)
        with open(path, 'rb') as f:
            return f.read()


# ---- JPEG ----

def jpeg_segments(data):
    """(marker, payload) of every segment before the first scan, then the
    rest of the file from that scan's marker on."""
    assert data[:2] == b'\xff\xd8'
    at, segments = 2, []
    while True:
        marker = data[at + 1]
        length = struct.unpack('>H', data[at + 2:at + 4])[0]
        if marker == 0xDA:
            return segments, data[at:]
        segments.append((marker, data[at + 4:at + 2 + length]))
        at += 2 + length


def jpeg_join(segments, rest):
    out = bytearray(b'\xff\xd8')
    for marker, payload in segments:
        out += bytes([0xFF, marker]) + struct.pack('>H', len(payload) + 2) + payload
    return bytes(out + rest)


def jpeg_with_size(data, width, height):
    """The same JPEG with its frame header claiming another size."""
    segments, rest = jpeg_segments(data)
    changed = []
    for marker, payload in segments:
        if 0xC0 <= marker <= 0xCF and marker not in (0xC4, 0xC8, 0xCC):
            payload = payload[:1] + struct.pack('>HH', height, width) + payload[5:]
        changed.append((marker, payload))
    return jpeg_join(changed, rest)


def small_jpeg(progressive=False):
    args = ['-size', '8x8', 'gradient:red-blue', '-quality', '90', '-strip']
    if progressive:
        args += ['-interlace', 'JPEG']
    return made_by_convert(*args, suffix='.jpg')


def huge_progressive_jpeg():
    return jpeg_with_size(small_jpeg(progressive=True), *HUGE_THUMBNAIL)


def one_pixel_jpeg():
    return made_by_convert('-size', '1x1', 'xc:gray', '-strip', suffix='.jpg')


def jfxx_thumbnail_jpeg(thumbnail):
    """1 x 1, with a JFIF segment and a JFXX one holding a JPEG thumbnail."""
    segments, rest = jpeg_segments(one_pixel_jpeg())
    jfif = b'JFIF\x00\x01\x02\x00\x00\x01\x00\x01\x00\x00'
    jfxx = b'JFXX\x00\x10' + thumbnail
    others = [s for s in segments if s[0] != 0xE0]
    return jpeg_join([(0xE0, jfif), (0xE0, jfxx)] + others, rest)


def exif_thumbnail_jpeg(thumbnail):
    """1 x 1, with an EXIF segment whose second directory is a JPEG thumbnail."""
    # Little-endian TIFF header, IFD0 with no entries, IFD1 with the
    # thumbnail's offset and length.
    ifd1_offset = 8 + 2 + 4
    ifd1 = struct.pack('<H', 2)
    data_offset = ifd1_offset + 2 + 2 * 12 + 4
    ifd1 += struct.pack('<HHII', 0x0201, 4, 1, data_offset)
    ifd1 += struct.pack('<HHII', 0x0202, 4, 1, len(thumbnail))
    ifd1 += struct.pack('<I', 0)
    tiff = b'II*\x00' + struct.pack('<I', 8) + struct.pack('<H', 0) + struct.pack('<I', ifd1_offset) + ifd1
    exif = b'Exif\x00\x00' + tiff + thumbnail
    segments, rest = jpeg_segments(one_pixel_jpeg())
    return jpeg_join([(0xE1, exif)] + segments, rest)


# ---- TIFF ----

TIFF_SHORT, TIFF_LONG, TIFF_IFD = 3, 4, 13


def tiff_ifd(entries, next_offset):
    out = struct.pack('<H', len(entries))
    for tag, kind, value in sorted(entries):
        out += struct.pack('<HHII', tag, kind, 1, value) if kind != TIFF_SHORT else \
            struct.pack('<HHIHH', tag, kind, 1, value, 0)
    return out + struct.pack('<I', next_offset)


def picture_entries(width, height, samples, strip_offset, strip_bytes):
    entries = [(256, TIFF_LONG, width), (257, TIFF_LONG, height), (258, TIFF_SHORT, 8),
               (259, TIFF_SHORT, 1), (262, TIFF_SHORT, 2 if samples == 3 else 1),
               (273, TIFF_LONG, strip_offset), (277, TIFF_SHORT, samples),
               (278, TIFF_LONG, height), (279, TIFF_LONG, strip_bytes)]
    return entries


def entries_size(count):
    return 2 + 12 * count + 4


def thumbnail_tiff(link_tag, size=SUBIFD_PICTURE):
    """16 x 16 grey whose first directory names an RGB picture of that size
    and one strip (64 bytes for a huge one): through its SubIFDs tag (330),
    or as the next directory beside an EXIF directory tag (34665)."""
    strip_bytes = min(size[0] * size[1] * 3, 64) if size == SUBIFD_PICTURE else size[0] * size[1] * 3
    main_count = 10
    main_ifd = 8
    main_strip = main_ifd + entries_size(main_count)
    second_ifd = main_strip + 256
    second_strip = second_ifd + entries_size(9)
    after_strips = second_strip + strip_bytes
    main = picture_entries(16, 16, 1, main_strip, 256)
    if link_tag == 330:
        main.append((330, TIFF_IFD, second_ifd))
        next_of_main = 0
    else:
        # The EXIF directory: an empty one after the strips.
        main.append((34665, TIFF_LONG, after_strips))
        next_of_main = second_ifd
    second = picture_entries(*size, 3, second_strip, strip_bytes)
    out = b'II*\x00' + struct.pack('<I', main_ifd)
    out += tiff_ifd(main, next_of_main) + bytes(range(256))
    out += tiff_ifd(second, 0) + bytes(range(256)) * (strip_bytes // 256) + bytes(strip_bytes % 256)
    if link_tag != 330:
        out += struct.pack('<HI', 0, 0)
    return out


# ---- PSD ----

def psd_file(width, height, channels, depth, resources=b'', image=None):
    header = b'8BPS' + struct.pack('>H6xHIIHH', 1, channels, height, width, depth, 3)
    out = header + struct.pack('>I', 0) + struct.pack('>I', len(resources)) + resources
    out += struct.pack('>I', 0)
    if image is None:
        image = bytes(64)
    return out + struct.pack('>H', 0) + image


def psd_resource(resource_id, data):
    padded = data + (b'\0' if len(data) % 2 else b'')
    return b'8BIM' + struct.pack('>H', resource_id) + b'\0\0' + struct.pack('>I', len(data)) + padded


def thumbnail_psd(size=PSD_THUMBNAIL):
    """1 x 1 RGB with a raw thumbnail resource (1036) of that size; the
    pixels of a huge one are 32 bytes."""
    width, height = size
    row_bytes = (width * 24 + 31) // 32 * 4
    total = row_bytes * height
    info = struct.pack('>IIIIIIHH', 0, width, height, row_bytes, total, total, 24, 1)
    pixels = bytes(32) if size == PSD_THUMBNAIL else bytes(range(256)) * (total // 256) + bytes(total % 256)
    return psd_file(1, 1, 3, 8, psd_resource(1036, info + pixels), image=bytes(3))


# ---- others ----

def png_chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))


def png_header_only(width, height, depth, colour_type):
    header = struct.pack('>IIBBBBB', width, height, depth, colour_type, 0, 0, 0)
    data = zlib.compress(b'\0' * 64)
    return (b'\x89PNG\r\n\x1a\n' + png_chunk(b'IHDR', header) + png_chunk(b'IDAT', data) +
            png_chunk(b'IEND', b''))


def bmp_header_only(width, height, bits):
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, bits, 0, 0, 2835, 2835, 0, 0)
    offset = 14 + len(info)
    return b'BM' + struct.pack('<IHHI', offset + 4096, 0, 0, offset) + info + bytes(4096)


def ico_with_png(width, height):
    """An icon whose directory says 16 x 16 and whose PNG says otherwise."""
    png = png_header_only(width, height, 16, 6)
    directory = struct.pack('<HHH', 0, 1, 1) + struct.pack('<BBBBHHII', 16, 16, 0, 0, 1, 32, len(png), 22)
    return directory + png


# ---- OpenEXR ----

def exr_attribute(name, kind, value):
    return name + b'\0' + kind + b'\0' + struct.pack('<i', len(value)) + value


def exr_header(width, height, extra=b''):
    """A scanline file of one half-float channel "Y", no compression; the
    header only (its offset table and pixels missing)."""
    channels = b'Y\0' + struct.pack('<iB3xii', 1, 0, 1, 1) + b'\0'
    window = struct.pack('<iiii', 0, 0, width - 1, height - 1)
    return (b'\x76\x2f\x31\x01' + struct.pack('<I', 2) +
            exr_attribute(b'channels', b'chlist', channels) + exr_attribute(b'compression', b'compression', b'\0') +
            exr_attribute(b'dataWindow', b'box2i', window) + exr_attribute(b'displayWindow', b'box2i', window) +
            exr_attribute(b'lineOrder', b'lineOrder', b'\0') +
            exr_attribute(b'pixelAspectRatio', b'float', struct.pack('<f', 1)) +
            exr_attribute(b'screenWindowCenter', b'v2f', struct.pack('<ff', 0, 0)) +
            exr_attribute(b'screenWindowWidth', b'float', struct.pack('<f', 1)) + extra + b'\0')


def exr_with_preview():
    """16 x 16 with a preview attribute claiming 4,000 x 4,000 pixels, of
    which the file holds 8 bytes."""
    width, height = 4000, 4000
    claimed = struct.pack('<II', width, height)
    attribute = b'preview\0preview\0' + struct.pack('<i', 8 + width * height * 4) + claimed
    return exr_header(16, 16, attribute)


CRAFTED = {
    # A thumbnail or second picture that claims a huge size.
    'thumb-jfxx.jpg': lambda: jfxx_thumbnail_jpeg(huge_progressive_jpeg()),
    'thumb-exif.jpg': lambda: exif_thumbnail_jpeg(huge_progressive_jpeg()),
    'thumb-subifd.tif': lambda: thumbnail_tiff(330),
    'thumb-exififd.tif': lambda: thumbnail_tiff(34665),
    'thumb-resource.psd': thumbnail_psd,
    'inner-png.ico': lambda: ico_with_png(16000, 16000),
    # The same with a small, sound thumbnail of 8 x 8, which is not decoded
    # either.
    'small-thumb-jfxx.jpg': lambda: jfxx_thumbnail_jpeg(small_jpeg()),
    'small-thumb-exif.jpg': lambda: exif_thumbnail_jpeg(small_jpeg()),
    'small-thumb-subifd.tif': lambda: thumbnail_tiff(330, (8, 8)),
    'small-thumb-resource.psd': lambda: thumbnail_psd((8, 8)),
    # OpenEXR allocates what an attribute claims, and tables by the rows of
    # the data window, as it reads the header; the header itself may end.
    'preview.exr': exr_with_preview,
    'tall.exr': lambda: exr_header(1, 20_000_000),
    'cut-header.exr': lambda: exr_header(16, 16)[:28],
    # Deep pixels: past the bound at 16 bits a channel or as floats, though
    # not past 16,384 x 16,384 pixels.
    'deep-rgba16.png': lambda: png_header_only(16000, 16000, 16, 6),
    'deep-rgba16.psd': lambda: psd_file(16384, 16384, 4, 16),
    'deep.hdr': lambda: b'#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 16384 +X 16384\n' + bytes(100),
    'deep.pfm': lambda: b'PF\n16384 16384\n-1.0\n' + bytes(100),
    # Alone within the bound, past it beside a copy of itself.
    'pair-half.bmp': lambda: bmp_header_only(16384, 20000, 32),
    # Cut short: the header claims what the file does not hold.
    'short.pgm': lambda: b'P5\n%d %d\n255\n' % CUT_SHORT + bytes(100),
    'short16.pgm': lambda: b'P5\n%d %d\n65535\n' % CUT_SHORT + bytes(100),
}


# Every format the decoder reads that ImageMagick writes, as ImageMagick
# writes it: name, then convert's output prefix and options.
FORMATS = [
    ('bmp', 'BMP3:', []), ('gif', 'GIF:', []), ('jpg', 'JPEG:', []),
    ('progressive.jpg', 'JPEG:', ['-interlace', 'JPEG']), ('png', 'PNG:', []),
    ('png16', 'PNG48:', ['-depth', '16']), ('pcx', 'PCX:', []), ('ppm', 'PPM:', []), ('pgm', 'PGM:', []),
    ('pbm', 'PBM:', []), ('tga', 'TGA:', ['-compress', 'none']), ('rle.tga', 'TGA:', ['-compress', 'RLE']),
    ('tif', 'TIFF:', ['-compress', 'none']), ('zip.tif', 'TIFF:', ['-compress', 'zip']),
    ('tiled.tif', 'PTIF:', []), ('psd', 'PSD:', []), ('hdr', 'HDR:', []), ('pfm', 'PFM:', []),
    ('dds', 'DDS:', ['-define', 'dds:compression=none']), ('dxt.dds', 'DDS:', []), ('sgi', 'SGI:', []),
    ('exr', 'EXR:', []), ('jp2', 'JP2:', []), ('j2k', 'J2K:', []), ('webp', 'WEBP:', []),
    ('lossless.webp', 'WEBP:', ['-define', 'webp:lossless=true']), ('ico', 'ICO:', []), ('xpm', 'XPM:', []),
]


def cut_short(data):
    """The first twentieth of a file, and 300 bytes at least: past most
    headers, short of the pixels."""
    return data[:max(300, len(data) // 20)]


def write_formats(folder):
    """Each format at 1024 x 1024 (256 x 256 for icons and 64 x 64 for XPM),
    cut short."""
    os.makedirs(folder, exist_ok=True)
    with tempfile.TemporaryDirectory() as scratch:
        for name, prefix, options in FORMATS:
            size = '256x256' if name == 'ico' else '64x64' if name == 'xpm' else '1024x1024'
            whole = os.path.join(scratch, name)
            convert('-size', size, 'gradient:#f0a040-#2050c0', *options, prefix + whole)
            with open(whole, 'rb') as f:
                data = f.read()
            with open(os.path.join(folder, 'cut-' + name), 'wb') as f:
                f.write(cut_short(data))


def write_all(folder):
    os.makedirs(folder, exist_ok=True)
    for name, make in CRAFTED.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(make())
    write_formats(os.path.join(folder, 'formats'))


if __name__ == '__main__':
    write_all(sys.argv[1])
