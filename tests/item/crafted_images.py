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


# ---- JPEG 2000 ----

def j2k_marker(code, payload=b''):
    return struct.pack('>H', code) + (struct.pack('>H', len(payload) + 2) + payload if payload or code in (
        0xFF51, 0xFF52, 0xFF5C, 0xFF90) else b'')


def j2k_codestream(width, height, components=1, tile=None, levels=5, precincts=None, tile_data=16):
    """A codestream of 8-bit components: SIZ, COD (with precinct sizes when
    given, one byte a resolution), a QCD without quantisation, and one tile
    part of `tile_data` zero bytes (none for 0)."""
    tile_width, tile_height = tile or (width, height)
    siz = struct.pack('>HIIIIIIIIH', 0, width, height, 0, 0, tile_width, tile_height, 0, 0, components)
    siz += bytes([7, 1, 1]) * components
    style = 0x01 if precincts else 0x00
    cod = struct.pack('>BBHBBBBBB', style, 0, 1, 0, levels, 4, 4, 0, 1) + bytes(precincts or b'')
    qcd = bytes([0x40]) + bytes([0x40]) * (3 * levels + 1)
    out = b'\xff\x4f' + j2k_marker(0xFF51, siz) + j2k_marker(0xFF52, cod) + j2k_marker(0xFF5C, qcd)
    if tile_data:
        out += j2k_marker(0xFF90, struct.pack('>HIBB', 0, 12 + 2 + tile_data, 0, 1))
        out += b'\xff\x93' + bytes(tile_data)
    return out + b'\xff\xd9'


def j2k_tiny_precincts(side=2896):
    """Precincts of 2 x 2 over 64 x 64 code-blocks: each code-block shrinks
    to 1 x 1, and the decoder keeps a structure for each. 118 bytes."""
    return j2k_codestream(side, side, precincts=bytes([0x00]) + bytes([0x11]) * 5)


def j2k_many_tiles(components=40):
    """255 x 257 in tiles of 1 x 1 with many components and no tile data:
    reading the header sets up every tile and component."""
    return j2k_codestream(255, 257, components, tile=(1, 1), levels=0, tile_data=0)


def jp2_box(kind, payload):
    return struct.pack('>I', len(payload) + 8) + kind + payload


def jp2_wide_palette(side=2048, columns=255):
    """A JP2 whose one component is mapped through a palette of 255 columns:
    the decoder expands it into 255 components of the picture's size."""
    ihdr = jp2_box(b'ihdr', struct.pack('>IIHBBBB', side, side, 1, 7, 7, 0, 0))
    colr = jp2_box(b'colr', struct.pack('>BBBI', 1, 0, 0, 16))
    pclr = jp2_box(b'pclr', struct.pack('>HB', 1, columns) + bytes([7]) * columns + bytes(columns))
    cmap = jp2_box(b'cmap', b''.join(struct.pack('>HBB', 0, 1, column) for column in range(columns)))
    header = jp2_box(b'jp2h', ihdr + colr + pclr + cmap)
    return (jp2_box(b'jP  ', b'\r\n\x87\n') + jp2_box(b'ftyp', b'jp2 \0\0\0\0jp2 ') + header +
            jp2_box(b'jp2c', j2k_codestream(side, side)))


# ---- WebP ----

def riff_chunk(kind, payload):
    return kind + struct.pack('<I', len(payload)) + payload + (b'\0' if len(payload) % 2 else b'')


def one_pixel_webp_bitstream():
    """The VP8L chunk of a 1 x 1 lossless WebP."""
    data = made_by_convert('-size', '1x1', 'xc:red', '-define', 'webp:lossless=true', suffix='.webp')
    at = 12
    while at < len(data):
        kind, size = data[at:at + 4], struct.unpack('<I', data[at + 4:at + 8])[0]
        if kind == b'VP8L':
            return data[at:at + 8 + size + size % 2]
        at += 8 + size + size % 2
    raise ValueError('no VP8L chunk')


def animated_webp(frames, bitstream=None):
    """A canvas of 1 x 1 shown as `frames` frames of one pixel each."""
    bitstream = bitstream or one_pixel_webp_bitstream()
    vp8x = struct.pack('<B3x', 0x02) + (0).to_bytes(3, 'little') * 2
    anim = struct.pack('<IH', 0, 0)
    frame = riff_chunk(b'ANMF', bytes(12) + struct.pack('<I', 100)[:3] + b'\0' + bitstream)
    body = b'WEBP' + riff_chunk(b'VP8X', vp8x) + riff_chunk(b'ANIM', anim) + frame * frames
    return b'RIFF' + struct.pack('<I', len(body)) + body


# ---- files that end early, of formats that fill a picture as they go ----

def rle_tga_cut_short(width=320, height=200):
    """An RLE true-colour TARGA whose only packet gives two pixels: 22 bytes."""
    header = struct.pack('<BBBHHBHHHHBB', 0, 0, 10, 0, 0, 0, 0, 0, width, height, 24, 0x20)
    return header + bytes([0x81, 10, 20, 30])


def pcx_cut_short(width=320, height=200):
    """An RLE 24-bit PCX whose data is four bytes: 132 bytes."""
    header = struct.pack('<BBBBHHHHHH', 10, 5, 1, 8, 0, 0, width - 1, height - 1, 72, 72)
    header += bytes(48) + struct.pack('<BBHH', 0, 3, width, 1) + bytes(58)
    return header + bytes([0xC2, 40, 50, 60])


# ---- TIFF in one huge tile ----

def tiff_one_huge_tile(side=16, tile=24576):
    """A 16 x 16 RGB picture in a single tile of 24,576 x 24,576 pixels,
    whose 64 bytes of data are all the file holds."""
    entries = [(256, TIFF_LONG, side), (257, TIFF_LONG, side), (258, TIFF_SHORT, 8), (259, TIFF_SHORT, 1),
               (262, TIFF_SHORT, 2), (277, TIFF_SHORT, 3), (322, TIFF_LONG, tile), (323, TIFF_LONG, tile)]
    ifd_size = entries_size(len(entries) + 2)
    data_at = 8 + ifd_size
    entries += [(324, TIFF_LONG, data_at), (325, TIFF_LONG, 64)]
    return b'II*\x00' + struct.pack('<I', 8) + tiff_ifd(entries, 0) + bytes(range(64))


# ---- camera raw ----

def arri_raw(width, height, pixel_bytes=None):
    """An ARRI raw header of that size, its 12-bit pixels from 4,096 on; the
    pixels are `pixel_bytes` zero bytes (all of them by default)."""
    header = bytearray(4096)
    header[0:4] = b'ARRI'
    header[20:28] = struct.pack('<II', width, height)
    header[668:668 + 8] = b'ALEXA XT'
    if pixel_bytes is None:
        pixel_bytes = width * height * 12 // 8
    return bytes(header) + bytes(pixel_bytes)


def dng_raw(width=64, height=64, cut=None, with_pixels=True, rows_scale=None):
    """A little-endian DNG of 16-bit Bayer samples (RGGB), uncompressed, in
    one strip; cut after `cut` bytes when given, or before its pixels
    without them. With `rows_scale`, its pixels are that many times as tall
    as they are wide (DefaultScale), so it is drawn stretched."""
    pixels = bytes((x * 37 + y * 11) & 0xFF for y in range(height) for x in range(width * 2)) if with_pixels \
        else b''
    pixel_bytes = width * height * 2
    count = 16 if rows_scale is None else 17
    data_at = 8 + entries_size(count) + 16
    entries = [(254, TIFF_LONG, 0), (256, TIFF_LONG, width), (257, TIFF_LONG, height), (258, TIFF_SHORT, 16),
               (259, TIFF_SHORT, 1), (262, TIFF_SHORT, 32803), (273, TIFF_LONG, data_at),
               (277, TIFF_SHORT, 1), (278, TIFF_LONG, height), (279, TIFF_LONG, pixel_bytes),
               (33421, TIFF_SHORT, 2), (33422, 1, 0), (50706, 1, 0), (50717, TIFF_LONG, 65535)]
    ifd = struct.pack('<H', count)
    extra_at = 8 + entries_size(count)
    for tag, kind, value in sorted(entries):
        if tag == 33421:  # CFARepeatPatternDim: 2 x 2
            ifd += struct.pack('<HHIHH', tag, TIFF_SHORT, 2, 2, 2)
        elif tag == 33422:  # CFAPattern: red, green, green, blue
            ifd += struct.pack('<HHI4B', tag, 1, 4, 0, 1, 1, 2)
        elif tag == 50706:  # DNGVersion 1.4
            ifd += struct.pack('<HHI4B', tag, 1, 4, 1, 4, 0, 0)
        elif kind == TIFF_SHORT:
            ifd += struct.pack('<HHIHH', tag, kind, 1, value, 0)
        else:
            ifd += struct.pack('<HHII', tag, kind, 1, value)
    # UniqueCameraModel, then the ColorMatrix1 the decoder needs.
    ifd += struct.pack('<HHII', 50708, 2, 8, extra_at)
    ifd += struct.pack('<HHII', 50721, 10, 9, extra_at + 8)
    matrix = b''.join(struct.pack('<ii', 1 if i % 4 == 0 else 0, 1) for i in range(9))
    extra = b'Crafted\0' + matrix
    if rows_scale is not None:
        ifd += struct.pack('<HHII', 50718, 5, 2, extra_at + len(extra))
        extra += struct.pack('<IIII', 1, 1, rows_scale, 1)
    ifd += struct.pack('<I', 0)
    data_at = 8 + len(ifd) + len(extra)
    ifd = ifd.replace(struct.pack('<HHII', 273, TIFF_LONG, 1, 8 + entries_size(count) + 16),
                      struct.pack('<HHII', 273, TIFF_LONG, 1, data_at))
    whole = b'II*\x00' + struct.pack('<I', 8) + ifd + extra + pixels
    return whole[:cut] if cut else whole


def linear_dng(width=64, height=64, with_pixels=True):
    """A little-endian linear DNG: three 16-bit samples a pixel, already
    demosaiced, uncompressed, in one strip; without its pixels, the header
    alone."""
    pixels = (bytes(range(256)) * (width * height * 6 // 256 + 1))[:width * height * 6] if with_pixels else b''
    pixel_bytes = width * height * 6
    count = 13
    extra_at = 8 + entries_size(count)
    bits_at, model_at, matrix_at = extra_at, extra_at + 6, extra_at + 14
    data_at = matrix_at + 72
    ifd = struct.pack('<H', count)
    for tag, kind, values, value in [
            (254, TIFF_LONG, 1, 0), (256, TIFF_LONG, 1, width), (257, TIFF_LONG, 1, height),
            (258, TIFF_SHORT, 3, bits_at), (259, TIFF_SHORT, 1, 1), (262, TIFF_SHORT, 1, 34892),
            (273, TIFF_LONG, 1, data_at), (277, TIFF_SHORT, 1, 3), (278, TIFF_LONG, 1, height),
            (279, TIFF_LONG, 1, pixel_bytes), (50706, 1, 4, 0x0401), (50708, 2, 8, model_at),
            (50721, 10, 9, matrix_at)]:
        if kind == TIFF_SHORT and values == 1:
            ifd += struct.pack('<HHIHH', tag, kind, values, value, 0)
        else:
            ifd += struct.pack('<HHII', tag, kind, values, value)
    ifd += struct.pack('<I', 0)
    matrix = b''.join(struct.pack('<ii', 1 if i % 4 == 0 else 0, 1) for i in range(9))
    return b'II*\x00' + struct.pack('<I', 8) + ifd + struct.pack('<3H', 16, 16, 16) + b'Crafted\0' + matrix + pixels


# ---- files LibRaw's identification walks: nested, looping, fanned out ----

def nested_riff(levels=8000):
    """A RIFF form whose every list holds the next one."""
    out = bytearray(b'RIFF' + struct.pack('<I', 12 * levels + 4) + b'AVI ')
    for level in range(levels):
        out += b'LIST' + struct.pack('<I', 12 * (levels - level) - 8) + b'movi'
    return bytes(out)


def nested_quicktime(levels=120000):
    """A QuickTime file whose every movie atom holds the next one."""
    out = bytearray(struct.pack('>I', 16) + b'ftypqt   \0\0\0')
    for level in range(levels):
        out += struct.pack('>I', 8 * (levels - level)) + b'moov'
    return bytes(out)


def big_endian_tiff(entries, after=b''):
    """A big-endian TIFF of one directory of (tag, type, count, value) entries,
    the bytes `after` following it."""
    ifd = struct.pack('>H', len(entries))
    for entry in entries:
        ifd += struct.pack('>HHII', *entry)
    return b'MM\x00*' + struct.pack('>I', 8) + ifd + struct.pack('>I', 0) + after


def leaf_packets(packets=40, skip=0):
    """A TIFF whose Leaf tag (0x8606) leads to a chain of packets, each
    `skip` bytes long past its header; 2**32 - 52 leads back to itself."""
    chain = (b'PKTS' + bytes(4) + b'packet'.ljust(40, b'\0') + struct.pack('>I', skip)) * packets
    return big_endian_tiff([(0x8606, 7, len(chain), 8 + 2 + 12 + 4)], chain)


def exif_fan_out(entries=65535):
    """A TIFF whose EXIF directory holds `entries` entries that all name one
    interoperability directory of as many entries."""
    exif_at = 8 + 2 + 12 + 4
    interop_at = exif_at + 2 + 12 * entries + 4
    table = struct.pack('>H', entries)
    exif = table + struct.pack('>HHII', 0xA005, TIFF_LONG, 1, interop_at) * entries + bytes(4)
    interop = table + struct.pack('>HHII', 0x9999, TIFF_SHORT, 1, 0) * entries + bytes(4)
    return big_endian_tiff([(0x8769, TIFF_LONG, 1, exif_at)], exif + interop)


# ---- pictures their decoders went wrong on ----

def psd_run_lengths(counts, data, width=4, height=4):
    """A grey PSD whose run-length image data gives these row byte counts,
    then `data`."""
    header = b'8BPS' + struct.pack('>H6xHIIHH', 1, 1, height, width, 8, 1)
    rows = b''.join(struct.pack('>H', count) for count in counts)
    return header + struct.pack('>III', 0, 0, 0) + struct.pack('>H', 1) + rows + data


def gif_lzw(codes, code_size=9):
    """Codes packed as GIF stores them, lowest bit first."""
    bits, value, out = 0, 0, bytearray()
    for code in codes:
        value |= code << bits
        bits += code_size
        while bits >= 8:
            out.append(value & 0xFF)
            value >>= 8
            bits -= 8
    if bits:
        out.append(value)
    return bytes(out)


def gif_with_extensions(width, height, comments, applications=0):
    """A GIF of that size without a colour table whose one pixel of LZW data
    is followed by that many empty comment and application extensions."""
    screen = b'GIF89a' + struct.pack('<HHBBB', width, height, 0, 0, 0)
    data = gif_lzw([256, 0, 257])
    image = b'\x2c' + struct.pack('<HHHHB', 0, 0, width, height, 0) + b'\x08'
    image += bytes([len(data)]) + data + b'\0'
    return screen + image + b'\x21\xfe\0' * comments + b'\x21\xff\0' * applications + b'\x3b'


def tiff_add_entries(data, added):
    """The same TIFF with its first directory moved to its end and `added`
    entries (tag, type, count, value bytes) put in it, their values after
    it."""
    order = '>' if data[:2] == b'MM' else '<'
    ifd = struct.unpack(order + 'I', data[4:8])[0]
    count = struct.unpack(order + 'H', data[ifd:ifd + 2])[0]
    entries = [data[ifd + 2 + 12 * i:ifd + 14 + 12 * i] for i in range(count)]
    next_ifd = data[ifd + 2 + 12 * count:ifd + 6 + 12 * count]
    out = bytearray(data + (b'\0' if len(data) % 2 else b''))
    new_ifd = len(out)
    values_at = new_ifd + 2 + 12 * (count + len(added)) + 4
    values = b''
    for tag, kind, number, value in added:
        if len(value) <= 4:
            entries.append(struct.pack(order + 'HHI', tag, kind, number) + value.ljust(4, b'\0'))
        else:
            entries.append(struct.pack(order + 'HHII', tag, kind, number, values_at + len(values)))
            values += value + (b'\0' if len(value) % 2 else b'')
    entries.sort(key=lambda entry: struct.unpack(order + 'H', entry[:2])[0])
    out += struct.pack(order + 'H', len(entries)) + b''.join(entries) + next_ifd + values
    out[4:8] = struct.pack(order + 'I', new_ifd)
    return bytes(out)


def iptc_record(tag, value):
    return b'\x1c\x02' + bytes([tag]) + struct.pack('>H', len(value)) + value


def tiff_with_profiles():
    """16 x 16 RGB, big-endian, LZW in one strip, with an IPTC record stored
    in 32-bit words (as Adobe writes it) and an ICC profile: the traits of
    ExifTool's own sample picture."""
    base = made_by_convert('-size', '16x16', 'gradient:red-blue', '-depth', '8', '-endian', 'MSB', '-compress',
                           'LZW', '-define', 'tiff:rows-per-strip=16', '-strip', suffix='.tif')
    iptc = (iptc_record(0, b'\0\x04') + iptc_record(120, b'A caption of the picture, long enough to count') +
            iptc_record(25, b'first keyword') + iptc_record(25, b'second keyword'))
    iptc += bytes(-len(iptc) % 4)
    icc = bytearray(560)
    icc[0:4] = struct.pack('>I', len(icc))
    icc[12:20] = b'mntrRGB '
    icc[36:40] = b'acsp'
    return tiff_add_entries(base, [(33723, TIFF_LONG, len(iptc) // 4, iptc), (34675, 7, len(icc), bytes(icc))])


# A picture of 4 x 2 pixels, top row first: what each header version below
# must decode to.
BMP_PIXELS = [[(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)],
              [(0, 0, 0), (255, 255, 0), (0, 255, 255), (255, 0, 255)]]


def bmp_with_header(size, bits):
    """BMP_PIXELS behind an info header of `size` bytes: 12 (OS/2 1.x), 40,
    52, 56, 108 or 124 (Windows versions 1 to 5) or 64 (OS/2 2.x); 24-bit,
    8-bit over a palette of the colours, or 32-bit with the masks of its
    channels in the header (BI_BITFIELDS, from version 2 on)."""
    width, height = len(BMP_PIXELS[0]), len(BMP_PIXELS)
    colours = [colour for row in BMP_PIXELS for colour in row]
    if size == 12:
        info = struct.pack('<IHHHH', size, width, height, 1, bits)
    else:
        compression = 3 if bits == 32 else 0
        info = struct.pack('<IiiHHIIiiII', size, width, height, 1, bits, compression, 0, 2835, 2835,
                           len(colours) if bits == 8 else 0, 0)
        if size in (52, 56, 108, 124):
            masks = (0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000) if bits == 32 else (0, 0, 0, 0)
            info += struct.pack('<III', *masks[:3]) + (struct.pack('<I', masks[3]) if size >= 56 else b'')
        info += bytes(size - len(info))
    palette = b''
    if bits == 8:
        # OS/2 1.x gives every entry a depth has, three bytes each.
        entries = colours + ([(0, 0, 0)] * (256 - len(colours)) if size == 12 else [])
        palette = b''.join(bytes([b, g, r]) + (b'' if size == 12 else b'\0') for r, g, b in entries)
    rows = b''
    for y, row in enumerate(reversed(BMP_PIXELS)):
        line = b''
        for x, (r, g, b) in enumerate(row):
            if bits == 8:
                line += bytes([colours.index((r, g, b))])
            else:
                line += bytes([b, g, r]) + (b'\xff' if bits == 32 else b'')
        rows += line + bytes(-len(line) % 4)
    offset = 14 + len(info) + len(palette)
    return b'BM' + struct.pack('<IHHI', offset + len(rows), 0, 0, offset) + info + palette + rows


# ---- text and binary of a camera's raw size ----

# Sizes LibRaw's table of headerless raws gives a camera each: a file of no
# other format whose size is one of them was taken for that camera's raw.
RAW_TABLE_SIZES = [62464, 307200, 614400, 786432, 1447680, 3840000]


def text_of_size(size, word='compare'):
    line = b'the quick brown fox jumps over the lazy dog to ' + word.encode() + b'\n'
    return (line * (size // len(line) + 1))[:size]


def binary_of_size(size):
    return bytes((i * 131 + (i >> 8)) & 0xFF for i in range(size))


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
    # Decoders that allocate far more than the header accounts for: JPEG
    # 2000's code-block structures under tiny precincts, its tiles set up
    # while the header is read, a palette expanded into 255 components, and
    # a TIFF tile of 24,576 x 24,576 around 16 x 16 pixels.
    'precincts.j2k': j2k_tiny_precincts,
    'precincts-2048.j2k': lambda: j2k_tiny_precincts(2048),
    'many-tiles.j2k': j2k_many_tiles,
    'many-tiles-16.j2k': lambda: j2k_many_tiles(16),
    'wide-palette.jp2': jp2_wide_palette,
    'huge-tile.tif': tiff_one_huge_tile,
    # RLE pictures that end after their first packet: the rest of the
    # picture is what the decoder fills in, the same on every run.
    'cut-rle.tga': rle_tga_cut_short,
    'cut-rle.pcx': pcx_cut_short,
    # An animation of 20,000 frames of one pixel: the first is shown, the
    # others walked once.
    'frames.webp': lambda: animated_webp(20000),
    # A camera raw, whole and cut short inside its pixels.
    'bayer.dng': dng_raw,
    'cut.dng': lambda: dng_raw(cut=600),
    # Files that no earlier codec claims, or TIFFs, which LibRaw's
    # identification walks: 8,000 nested RIFF lists and 120,000 nested
    # QuickTime atoms, deeper than a stack holds; Leaf packets, a chain of
    # 40 and one that leads back to itself; an EXIF directory of 65,535
    # entries that all name one directory of as many.
    'nested.avi': nested_riff,
    'nested.mov': nested_quicktime,
    'leaf-chain.mos': leaf_packets,
    'leaf-loop.mos': lambda: leaf_packets(1, 2**32 - 52),
    'exif-fan-out.tif': exif_fan_out,
    # Run-length rows that do not fit their lines: counts of 200 bytes over
    # one byte of data and over none, and a 128-byte literal run in a row of
    # 20 bytes.
    'rle-overlong.psd': lambda: psd_run_lengths([200] * 4, b'\0'),
    'rle-counts-only.psd': lambda: psd_run_lengths([200] * 4, b''),
    'rle-long-literal.psd': lambda: psd_run_lengths([20, 0, 0, 0], b'\x7f' + bytes(range(19))),
    # A GIF whose block offsets fill its allowance before its decoder makes
    # its string table, and one whose offsets alone pass it.
    'string-table.gif': lambda: gif_with_extensions(2048, 2080, 600000, 300000),
    'many-comments.gif': lambda: gif_with_extensions(1, 1, 1100000),
    # Big-endian, LZW, one strip, an IPTC record in words and an ICC profile.
    'profiles.tif': tiff_with_profiles,
    # Photographs stored as one compressed strip: noise, which compresses
    # to more than it was.
    'strip-lzw.tif': lambda: made_by_convert('-size', '2048x1024', 'xc:', '+noise', 'Random', '-depth', '8',
                                             '-compress', 'LZW', '-define', 'tiff:rows-per-strip=1024',
                                             suffix='.tif'),
    'strip-zip16.tif': lambda: made_by_convert('-size', '1024x1024', 'xc:', '+noise', 'Random', '-depth', '16',
                                               '-compress', 'Zip', '-define', 'tiff:rows-per-strip=1024',
                                               suffix='.tif'),
}
# Every BMP info header version, 24-bit; 8-bit over a palette in the oldest
# and the newest; 32-bit with channel masks in the newest.
for header_size in (12, 40, 52, 56, 64, 108, 124):
    CRAFTED['header%d.bmp' % header_size] = lambda size=header_size: bmp_with_header(size, 24)
for header_size in (12, 124):
    CRAFTED['header%d-8.bmp' % header_size] = lambda size=header_size: bmp_with_header(size, 8)
CRAFTED['header124-32.bmp'] = lambda: bmp_with_header(124, 32)


# Every format the decoder reads that ImageMagick writes, as ImageMagick
# writes it: name, then convert's output prefix and options.
FORMATS = [
    ('bmp', 'BMP3:', []), ('gif', 'GIF:', []), ('jpg', 'JPEG:', []),
    ('progressive.jpg', 'JPEG:', ['-interlace', 'JPEG']), ('png', 'PNG:', []),
    ('png16', 'PNG48:', ['-depth', '16']), ('pcx', 'PCX:', []), ('ppm', 'PPM:', []), ('pgm', 'PGM:', []),
    ('pbm', 'PBM:', []), ('tga', 'TGA:', ['-compress', 'none']), ('rle.tga', 'TGA:', ['-compress', 'RLE']),
    ('tif', 'TIFF:', ['-compress', 'none']), ('zip.tif', 'TIFF:', ['-compress', 'zip']),
    ('tiled.tif', 'PTIF:', []), ('psd', 'PSD:', []), ('hdr', 'HDR:', []), ('pfm', 'PFM:', []),
    ('dds', 'DDS:', ['-define', 'dds:compression=none']), ('dxt.dds', 'DDS:', []), ('sgi', 'SGI:', ['-depth', '8']),
    ('exr', 'EXR:', []), ('jp2', 'JP2:', []), ('j2k', 'J2K:', []), ('webp', 'WEBP:', []),
    ('lossless.webp', 'WEBP:', ['-define', 'webp:lossless=true']), ('ico', 'ICO:', []), ('xpm', 'XPM:', []),
]


def cut_short(data):
    """The first twentieth of a file, and 300 bytes at least: past most
    headers, short of the pixels."""
    return data[:max(300, len(data) // 20)]


def write_formats(folder, large=None, small=None):
    """Each format at 1024 x 1024 (256 x 256 for icons and 64 x 64 for XPM),
    cut short into `folder`; when given, also whole into `large` and at 16 x 16
    into `small`."""
    os.makedirs(folder, exist_ok=True)
    for target in (large, small):
        if target:
            os.makedirs(target, exist_ok=True)
    with tempfile.TemporaryDirectory() as scratch:
        for name, prefix, options in FORMATS:
            size = '256x256' if name == 'ico' else '64x64' if name == 'xpm' else '1024x1024'
            whole = os.path.join(scratch, name)
            convert('-size', size, 'gradient:#f0a040-#2050c0', *options, prefix + whole)
            with open(whole, 'rb') as f:
                data = f.read()
            with open(os.path.join(folder, 'cut-' + name), 'wb') as f:
                f.write(cut_short(data))
            if large:
                with open(os.path.join(large, name), 'wb') as f:
                    f.write(data)
            if small:
                convert('-size', '16x16', 'gradient:#f0a040-#2050c0', *options, prefix + os.path.join(small, name))


def write_all(folder):
    """The crafted files; each format cut short in formats/, and whole at 16 x
    16 in small/ and as large as formats/ has it in large/ (camera raws among
    them, 512 x 512, and one of stretched pixels, 1536 x 1536)."""
    os.makedirs(folder, exist_ok=True)
    for name, make in CRAFTED.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(make())
    small, large = os.path.join(folder, 'small'), os.path.join(folder, 'large')
    write_formats(os.path.join(folder, 'formats'), large, small)
    for target, side in ((small, 16), (large, 512)):
        with open(os.path.join(target, 'bayer.dng'), 'wb') as f:
            f.write(dng_raw(side, side))
        with open(os.path.join(target, 'linear.dng'), 'wb') as f:
            f.write(linear_dng(side, side))
    # Pixels twice as tall as wide, stretched as the picture is made: large
    # enough that the stretched copies outweigh what a raw decoder takes
    # whatever the size.
    for target, side in ((small, 16), (large, 1536)):
        with open(os.path.join(target, 'stretched.dng'), 'wb') as f:
            f.write(dng_raw(side, side, rows_scale=2))


if __name__ == '__main__':
    write_all(sys.argv[1])
