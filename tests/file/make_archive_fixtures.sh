#!/bin/sh
# Makes the archives the archive reader tests read, with the everyday tools
# that write them: bsdtar, GNU tar, Info-ZIP zip, 7z and Python's zipfile.
# Runs on the host; the tests compare each listing with the source tree.
set -eu
root=$1
rm -rf "$root"
mkdir -p "$root/tree/ünï" "$root/tree/empty" "$root/tree/sub"
cd "$root"
export TZ=UTC LC_ALL=C.UTF-8

printf 'japanese name\n' > "tree/ünï/日本.txt"
head -c 307200 /dev/urandom > tree/random.bin
printf 'dated\n' > tree/sub/dated.txt
touch -d '2021-06-15 12:34:56' tree/sub/dated.txt
printf 'plain\n' > tree/plain.txt

(cd tree && bsdtar -czf ../tree.tar.gz ./*)
(cd tree && tar --format=gnu -cf ../tree-gnu.tar ./*)
(cd tree && zip -qr ../tree.zip .)
(cd tree && zip -qrD ../tree-nodirs.zip .)
(cd tree && 7z a -bd -bso0 ../tree.7z . >/dev/null)

# One member appended twice; one dated before 1980.
mkdir small
printf 'one\n' > small/one.txt
printf 'two\n' > small/two.txt
printf 'three\n' > small/three.txt
(cd small && tar -cf ../twice.tar one.txt && tar -rf ../twice.tar one.txt)
touch -d '1975-03-01 10:00:00' small/two.txt
(cd small && tar -cf ../old.tar two.txt)

# Names that try to leave where they are extracted.
python3 - <<'PY'
import zipfile
names = ["../../evil.txt", "/etc/passwd", "C:/Windows/win.ini", "C:evil.exe", "//server/share/y.txt",
         "a/../../b.txt", "dir/./x.txt", "notes.txt:x.exe", "NUL.txt", "con", "trail. ", "../",
         "ok/ünï.txt", "CONFIG.SYS", "nul2.txt", "COM10"]
with zipfile.ZipFile("evil.zip", "w") as z:
    for name in names:
        z.writestr(zipfile.ZipInfo(name), "member " + name + "\n")
# A legacy name: the CP437 byte 0x9A (U with diaeresis) without the UTF-8 flag.
with zipfile.ZipFile("cp437.zip", "w") as z:
    z.writestr("X-name.txt", "legacy\n")
data = open("cp437.zip", "rb").read().replace(b"X-name.txt", b"\x9a-name.txt")
open("cp437.zip", "wb").write(data)
PY
printf 'a\n' > a.txt
printf 'b\n' > b.txt
bsdtar -cPf evil.tar -s ',^a.txt$,../../evil.txt,' -s ',^b.txt$,/etc/evil.txt,' a.txt b.txt
# A 7z whose first member's name leaves no path to list it under.
bsdtar --format=7zip -cf dots-first.7z -s ',^a.txt$,..,' a.txt b.txt

# Damaged archives: a tar cut inside its third header, a tar.gz and a zip cut
# inside a member, a 7z cut in half.
(cd small && tar --format=ustar -cf ../three.tar one.txt two.txt three.txt)
head -c $((2 * 1024 + 100)) three.tar > cut-header.tar
(cd tree && bsdtar -czf ../whole.tar.gz plain.txt random.bin sub)
head -c 150000 whole.tar.gz > cut-member.tar.gz
(cd tree && zip -q0 ../whole.zip plain.txt random.bin)
head -c 150000 whole.zip > cut-member.zip
size=$(stat -c %s tree.7z)
head -c $((size / 2)) tree.7z > cut-half.7z

# Link members: a symbolic link and a hard link to one file, as GNU tar and
# zip -y store them (zip keeps a hard link as a second copy).
mkdir links
printf 'target bytes\n' > links/target.txt
ln -s target.txt links/link
ln links/target.txt links/hard
(cd links && tar --format=gnu -cf ../links.tar target.txt link hard)
(cd links && zip -qy ../links.zip target.txt link hard)
# A path appended again with `tar rf`, as GNU tar writes it: once with a hard
# link naming it appended after the repeat, once with the link between the two.
mkdir appended
(cd appended && printf 'first version\n' > a.txt && tar -cf ../appended-twice.tar a.txt &&
  printf 'second version\n' > a.txt && ln a.txt h && tar -rf ../appended-twice.tar a.txt h)
mkdir link-first
(cd link-first && printf 'before the repeat\n' > a.txt && ln a.txt h && tar -cf ../link-before-repeat.tar a.txt h &&
  rm a.txt && printf 'appended later\n' > a.txt && tar -rf ../link-before-repeat.tar a.txt)
# Hard links no tool writes this way: a chain, one to a later member, one to a
# member outside the sub-path listed, one to nothing and a loop; repeated paths
# no tool writes this way: a file and a folder of one name, links to a path
# repeated after them and chains through such links.
python3 - <<'PY'
import io
import tarfile

def member(name, data=None, link=None, folder=False):
    info = tarfile.TarInfo(name)
    if folder:
        info.type = tarfile.DIRTYPE
        return info, None
    if link is not None:
        info.type = tarfile.LNKTYPE
        info.linkname = link
        return info, None
    info.size = len(data)
    return info, io.BytesIO(data)

def pack(path, members):
    with tarfile.open(path, "w", format=tarfile.GNU_FORMAT) as tar:
        for info, data in members:
            tar.addfile(info, data)

pack("hard-chain.tar", [member("target.txt", b"chain end\n"), member("first", link="target.txt"),
                        member("second", link="first"), member("third", link="./second")])
pack("hard-later.tar", [member("early", link="late.txt"), member("late.txt", b"comes later\n")])
pack("hard-outside.tar", [member("top.txt", b"outside the sub-path\n"), member("sub/hard", link="top.txt")])
pack("hard-missing.tar", [member("here.txt", b"here\n"), member("orphan", link="nowhere.txt")])
pack("hard-loop.tar", [member("one", link="two"), member("two", link="one"), member("plain.txt", b"plain\n")])
# A chain one link longer than a chain may be: link65 -> link64 -> ... -> link1 -> end.txt.
pack("hard-long.tar", [member("end.txt", b"end\n")] +
     [member("link%d" % n, link="link%d" % (n - 1) if n > 1 else "end.txt") for n in range(1, 66)])
pack("names-taken.tar", [member("x", folder=True), member("x", b"file x\n"),
                         member("y", b"file y\n"), member("y", folder=True), member("y/in.txt", b"in y\n"),
                         member("z/in.txt", b"in z\n"), member("z", b"file z\n")])
pack("repeat-links.tar", [member("t.txt", b"one\n"), member("l1", link="t.txt"), member("t.txt", b"two\n"),
                          member("l2", link="t.txt"), member("l3", link="l1"), member("t.txt", b"three\n"),
                          member("early", link="late.txt"), member("late.txt", b"first late\n"),
                          member("late.txt", b"second late\n"),
                          member("r", link="nowhere"), member("r", b"own\n"),
                          member("self", b"self before\n"), member("self", link="self")])
pack("repeat-outside.tar", [member("top.txt", b"top one\n"), member("sub/h", link="top.txt"),
                            member("top.txt", b"top two\n"), member("sub/later", link="top.txt"),
                            member("sub/chain", link="sub/h")])
PY

# Members whose bytes are not as many as their headers give. The first volume
# of a set whose member goes on in the next one: GNU tar -M and Info-ZIP's
# split archives (libarchive fails on these itself), and RAR5 volumes, which
# no tool here writes: a stored member as RAR splits one, of which libarchive
# hands back the first volume's part alone without a word. A RAR5 member whose
# data ends before its size, and a WARC record, which libarchive hands back
# with four bytes more than its Content-Length. Beside them, members that are
# whole: a sparse file with a hole at its end, a RAR5 member, and a ZIP read
# from its start (its end record spoilt) whose member gives its sizes only
# after its data.
mkdir volumes
(cd tree && tar --format=gnu -c -M -L 200 -f ../volumes/tree-1.tar -f ../volumes/tree-2.tar plain.txt random.bin)
mv volumes/tree-1.tar tar-first-volume.tar
(cd tree && zip -q -s 200k ../volumes/tree-split.zip plain.txt random.bin)
mv volumes/tree-split.z01 zip-first-piece.z01
truncate -s 1048576 sparse.bin
printf 'data' | dd of=sparse.bin bs=1 seek=4096 conv=notrunc status=none
tar --format=posix --sparse -cf sparse.tar sparse.bin
python3 - <<'PY'
import io
import struct
import zipfile
import zlib

def vint(n):
    out = bytearray()
    while True:
        low, n = n & 0x7F, n >> 7
        out.append(low | (0x80 if n else 0))
        if not n:
            return bytes(out)

def block(fields):
    body = b"".join(fields)
    size = vint(len(body))
    return struct.pack("<I", zlib.crc32(size + body)) + size + body

def rar5(path, data, unpacked, volume=False, split_after=False):
    """A RAR5 archive holding the stored member member.txt."""
    name = b"member.txt"
    main = block([vint(1), vint(0), vint(0x0001 if volume else 0)])
    # Type, flags (data area, split after), data size, file flags, unpacked
    # size, attributes, compression (stored), host, name.
    header = block([vint(2), vint(0x0002 | (0x0010 if split_after else 0)), vint(len(data)), vint(0),
                    vint(unpacked), vint(0x20), vint(0), vint(0), vint(len(name)), name])
    end = block([vint(5), vint(0), vint(0x0001 if split_after else 0)])
    with open(path, "wb") as f:
        f.write(b"Rar!\x1a\x07\x01\x00" + main + header + data + end)

part = bytes(range(100))
rar5("rar5-first-volume.rar", part, 1000, volume=True, split_after=True)
rar5("rar5-cut-short.rar", part, 1000)
rar5("rar5-whole.rar", part, len(part))

def rar5_member(name, data=b"", folder=False, redirect=None):
    """A stored RAR5 member; `redirect` is (type, target): 1 a symbolic link, 4 a hard link."""
    name = name.encode()
    extra = b""
    if redirect is not None:
        kind, target = redirect
        target = target.encode()
        record = vint(5) + vint(kind) + vint(0) + vint(len(target)) + target
        extra = vint(len(record)) + record
    flags = 0x0002 | (0x0001 if extra else 0)
    fields = [vint(2), vint(flags)] + ([vint(len(extra))] if extra else []) + [vint(len(data))]
    fields += [vint(0x0001 if folder else 0), vint(len(data)), vint(0x10 if folder else 0x20), vint(0), vint(0),
               vint(len(name)), name, extra]
    return block(fields) + data

# Names outside the Basic Multilingual Plane, as RAR keeps them (UTF-8): a
# file, a hard link to it and a symbolic link to it, beside a name that
# fits one byte of a legacy code page and a folder.
with open("rar5-unicode.rar", "wb") as f:
    f.write(b"Rar!\x1a\x07\x01\x00" + block([vint(1), vint(0), vint(0)]))
    f.write(rar5_member("\U0001F44B\U0001F30E.txt", b"waving at the world\n"))
    f.write(rar5_member("\U0001F517\U0001F44B.txt", redirect=(4, "\U0001F44B\U0001F30E.txt")))
    f.write(rar5_member("\U0001F30D-link", redirect=(1, "\U0001F44B\U0001F30E.txt")))
    f.write(rar5_member("\U0001F4C1", folder=True))
    f.write(rar5_member("\U0001F4C1/\u00e9.txt", b"e acute\n"))
    f.write(block([vint(5), vint(0), vint(0)]))

body = b"x" * 65
with open("runs-on.warc", "wb") as f:
    f.write(b"WARC/1.0\r\nWARC-Type: resource\r\nWARC-Target-URI: http://example.com/member.txt\r\n"
            b"WARC-Date: 2020-01-01T00:00:00Z\r\nContent-Length: %d\r\n\r\n" % len(body) + body + b"\r\n\r\n")

class Unseekable(io.RawIOBase):
    def __init__(self):
        self.written = bytearray()
    def writable(self):
        return True
    def write(self, data):
        self.written += data
        return len(data)

stream = Unseekable()
with zipfile.ZipFile(stream, "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("streamed.txt", b"streamed member bytes\n" * 3)
written = bytes(stream.written)
end = written.rindex(b"PK\x05\x06")
with open("no-end-record.zip", "wb") as f:
    f.write(written[:end] + b"XX" + written[end + 2:])
PY
rm -rf volumes sparse.bin

# Files that libarchive would read past: an mtree file naming a file of the
# tree by its Windows path, and data packed by lrzip, lzop and grzip, which
# libarchive unpacks by starting those programs.
python3 - <<'PY'
import os

plain = "Z:" + os.path.join(os.getcwd(), "tree", "plain.txt")
with open("names-a-local-file.tar", "w") as f:
    f.write("#mtree\n./member.txt type=file contents=%s\n" % plain)
for name, magic in (("lrzip", b"LRZI\x00\x06"), ("lzop", b"\x89LZO\x00\r\n\x1a\n"),
                    ("grzip", b"GRZipII\x00\x02\x04:)")):
    with open("packed-by-%s.tar" % name, "wb") as f:
        f.write(magic + bytes(64))
PY

# Sparse files of every layout (all hole, a hole first, a hole last after
# exactly one 64 KiB block of data, data between two holes), as GNU tar
# writes them in its own format and in each pax form, and as bsdtar does with
# --read-sparse; each plain, gzipped and bzipped.
mkdir sparse
python3 - <<'PY'
layouts = {"all-hole": [], "hole-first": [(1048576 - 4096, 4096)], "hole-last": [(0, 65536)],
           "between": [(524288, 4096)]}
for name, extents in layouts.items():
    with open("sparse/%s.bin" % name, "wb") as f:
        f.truncate(1048576)
        for offset, length in extents:
            f.seek(offset)
            f.write(bytes((offset + i) % 251 + 1 for i in range(length)))
PY
for layout in all-hole hole-first hole-last between; do
  (cd sparse && tar --format=gnu --sparse -cf "../sparse-$layout-gnu.tar" "$layout.bin")
  for version in 0.0 0.1 1.0; do
    (cd sparse && tar --format=posix --sparse --sparse-version=$version -cf "../sparse-$layout-pax$version.tar" "$layout.bin")
  done
  (cd sparse && bsdtar --read-sparse -cf "../sparse-$layout-bsdtar.tar" "$layout.bin")
done
for archive in sparse-*.tar; do
  gzip -k "$archive"
  bzip2 -k "$archive"
done
# A gigabyte of hole in a few kilobytes.
truncate -s 1G sparse/gigabyte.bin
(cd sparse && tar --format=gnu --sparse -cf ../sparse-gigabyte.tar gigabyte.bin)
rm sparse/gigabyte.bin

# ISO 9660 images holding a name of a legacy code page and one outside the
# Basic Multilingual Plane: plain (ISO 9660:1999, whose names are bytes:
# bsdtar writes each byte of a name there as '_', put back here), Rock Ridge,
# Joliet, and both (read through Rock Ridge). Beside them a Rock Ridge name
# that is not UTF-8 (Latin-1 0xE9 0xE9 for the two bytes of UTF-8's e acute),
# a Rock Ridge image whose folder "dir" lies beyond the end of the image, and
# a pax header whose empty SUN.holesdata libarchive warns about while the
# listing stays whole. And a tar member named "..".
mkdir iso-names
printf 'e acute\n' > 'iso-names/é.txt'
printf 'waving at the world\n' > 'iso-names/👋🌎.txt'
bsdtar --format=iso9660 --options 'iso9660:!rockridge,!joliet,iso-level=4' -cf names-plain.iso -C iso-names .
bsdtar --format=iso9660 --options 'iso9660:!joliet' -cf names-rockridge.iso -C iso-names .
bsdtar --format=iso9660 --options 'iso9660:!rockridge' -cf names-joliet.iso -C iso-names .
bsdtar --format=iso9660 -cf names-both.iso -C iso-names .
mkdir iso-legacy iso-damaged iso-damaged/dir
printf 'e acute\n' > 'iso-legacy/é.txt'
bsdtar --format=iso9660 --options 'iso9660:!joliet' -cf legacy-rockridge.iso -C iso-legacy .
printf 'top\n' > iso-damaged/top.txt
printf 'inner\n' > iso-damaged/dir/inner.txt
bsdtar --format=iso9660 --options 'iso9660:!joliet' -cf dir-beyond-end.iso -C iso-damaged .
python3 - <<'PY'
import io
import struct
import tarfile

def replace_once(path, old, new):
    data = open(path, "rb").read()
    assert data.count(old) == 1 and len(old) == len(new), (path, old)
    open(path, "wb").write(data.replace(old, new))

replace_once("names-plain.iso", b"________.txt", "\U0001F44B\U0001F30E.txt".encode())
replace_once("names-plain.iso", b"__.txt", "\u00e9.txt".encode())
replace_once("legacy-rockridge.iso", "\u00e9.txt".encode(), b"\xe9\xe9.txt")

# The folder's directory record in the root names an extent past the image's end.
sector = 2048
image = bytearray(open("dir-beyond-end.iso", "rb").read())
root_extent, root_size = struct.unpack_from("<I", image, 16 * sector + 156 + 2)[0], \
    struct.unpack_from("<I", image, 16 * sector + 156 + 10)[0]
at, end = root_extent * sector, root_extent * sector + root_size
found = False
while at < end:
    length = image[at]
    if length == 0:
        at = (at // sector + 1) * sector
        continue
    name = bytes(image[at + 33:at + 33 + image[at + 32]])
    if name == b"DIR":
        # Block 0xFFFFFFFF and no length: past the sanity checks of the
        # record, and far beyond the image's end.
        struct.pack_into("<I", image, at + 2, 0xFFFFFFFF)
        struct.pack_into(">I", image, at + 6, 0xFFFFFFFF)
        struct.pack_into("<I", image, at + 10, 0)
        struct.pack_into(">I", image, at + 14, 0)
        found = True
    at += length
assert found
open("dir-beyond-end.iso", "wb").write(bytes(image))

records = b"18 SUN.holesdata=\n"
with tarfile.open("empty-pax-value.tar", "w", format=tarfile.USTAR_FORMAT) as tar:
    header = tarfile.TarInfo("PaxHeader/a.txt")
    header.type = tarfile.XHDTYPE
    header.size = len(records)
    tar.addfile(header, io.BytesIO(records))
    for name, data in (("a.txt", b"first\n"), ("b.txt", b"second\n")):
        info = tarfile.TarInfo(name)
        info.size = len(data)
        tar.addfile(info, io.BytesIO(data))

# A file member whose name leaves no path to list it under.
with tarfile.open("dots-name.tar", "w", format=tarfile.GNU_FORMAT) as tar:
    for name, data in (("before.txt", b"before\n"), ("..", b"no name\n"), ("after.txt", b"after\n")):
        info = tarfile.TarInfo(name)
        info.size = len(data)
        tar.addfile(info, io.BytesIO(data))
PY

# Members whose end libarchive gives past their data, none of them sparse: a
# RAR 4 member that stores none of the 4,096 bytes (and one of 1 TiB) its
# header gives, its CRC that of 4,096 zeros; a ustar hard link and a FIFO whose
# headers repeat a size without data; a WARC record (above). Beside them the
# headers libarchive warns about: a GNU long name nested 33 deep, a Solaris
# sparse map that does not parse, an owner's name that is not UTF-8, and a
# ustar header whose checksum fails. Names stored as UTF-8 bytes in a cpio and
# in a RAR 4 without its Unicode flag; a GNU ar with a long-name table; an
# archive whose second member lies below a symbolic link, one below a file.
python3 - <<'PY'
import io
import struct
import tarfile
import zlib

def rar4(path, name, stored, unpacked, crc):
    def block(kind, flags, body, add=b""):
        head = struct.pack("<BHH", kind, flags, 7 + len(body)) + body
        return struct.pack("<H", zlib.crc32(head) & 0xFFFF) + head + add
    out = b"Rar!\x1a\x07\x00" + block(0x73, 0, b"\x00" * 6)
    large = unpacked > 0xFFFFFFFF
    body = struct.pack("<IIBIIBBHI", len(stored), unpacked & 0xFFFFFFFF, 2, crc, 0x50210000, 29, 0x30,
                       len(name), 0x20)
    if large:
        body += struct.pack("<II", 0, unpacked >> 32)
    body += name
    out += block(0x74, 0x8000 | (0x100 if large else 0), body, stored)
    out += block(0x7B, 0x4000, b"")
    open(path, "wb").write(out)

zeros_crc = zlib.crc32(bytes(4096))
rar4("rar4-no-data.rar", b"member.bin", b"", 4096, zeros_crc)
rar4("rar4-no-terabyte.rar", b"member.bin", b"", 1 << 40, 0)
rar4("rar4-utf8-name.rar", "caf\u00e9.txt".encode(), b"cafe\n", 5, zlib.crc32(b"cafe\n"))

def member(name, data=b"", kind=tarfile.REGTYPE, link="", size=None):
    info = tarfile.TarInfo(name)
    info.type = kind
    info.linkname = link
    info.size = len(data) if size is None else size
    return info, data

def sized(path, members):
    with open(path, "wb") as f:
        for info, data in members:
            f.write(info.tobuf(tarfile.USTAR_FORMAT))
            if data:
                f.write(data + bytes(-len(data) % 512))
        f.write(bytes(1024))

sized("sized-link.tar", (member("a.txt", b"linked bytes\n"), member("b", kind=tarfile.LNKTYPE, link="a.txt", size=13),
                         member("c.txt", b"after\n")))
sized("sized-fifo.tar", (member("a.txt", b"before\n"), member("fifo", kind=tarfile.FIFOTYPE, size=100),
                         member("c.txt", b"after\n")))

def tar_bytes(members, format=tarfile.USTAR_FORMAT, **options):
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w", format=format, **options) as tar:
        for info, data in members:
            tar.addfile(info, io.BytesIO(data))
    return buffer.getvalue()

# 33 GNU long-name headers in a row before the member they name.
def nested_long_names(path, content):
    out = b""
    for depth in range(33):
        name = ("n%02d" % depth).encode() + b"\0"
        head = tarfile.TarInfo("././@LongLink")
        head.type = tarfile.GNUTYPE_LONGNAME
        head.size = len(name)
        out += head.tobuf(tarfile.GNU_FORMAT) + name + bytes(-len(name) % 512)
    out += tar_bytes([member("hidden.txt", content)], tarfile.GNU_FORMAT)
    open(path, "wb").write(out)

nested_long_names("nested-1.tar", b"first content\n")
nested_long_names("nested-2.tar", b"other content\n")

def pax_records(path, records, content):
    header = tarfile.TarInfo("PaxHeader/a.txt")
    header.type = tarfile.XHDTYPE
    header.size = len(records)
    open(path, "wb").write(tar_bytes([(header, records), member("a.txt", content), member("b.txt", b"second\n")]))

pax_records("holes-1.tar", b"21 SUN.holesdata=1 x\n", b"first\n")
pax_records("holes-2.tar", b"21 SUN.holesdata=1 x\n", b"other\n")
pax_records("empty-holesdata.tar", b"18 SUN.holesdata=\n", b"first\n")

def pax_record(key, value):
    body = b" " + key + b"=" + value + b"\n"
    length = len(body) + 1
    while len(str(length).encode()) + len(body) != length:
        length = len(str(length).encode()) + len(body)
    return str(length).encode() + body

# A GNU sparse map that cannot be read, alone and with an owner's name that
# is not UTF-8 after it, whose warning libarchive raises last.
pax_records("sparse-map.tar", pax_record(b"GNU.sparse.map", b"1,x"), b"first\n")
pax_records("sparse-map-owner.tar", pax_record(b"GNU.sparse.map", b"1,x") + pax_record(b"uname", b"\xff\xfe"),
            b"first\n")
owner = tarfile.TarInfo("owned.txt")
owner.size = 6
owner.uname = "\udcff\udcfe"
open("owner-not-utf8.tar", "wb").write(
    tar_bytes([(owner, b"owned\n")], tarfile.GNU_FORMAT, encoding="utf-8", errors="surrogateescape"))

# The second of three members with a checksum that fails.
three = bytearray(tar_bytes([member("one.txt", b"one\n"), member("two.txt", b"two\n"), member("three.txt", b"three\n")]))
three[1024 + 148:1024 + 156] = b"0000000\0"
open("bad-checksum.tar", "wb").write(bytes(three))
# The same archive without the damaged member, and with it changed.
open("without-two.tar", "wb").write(tar_bytes([member("one.txt", b"one\n"), member("three.txt", b"three\n")]))

# A member below a symbolic link, and one below a file.
open("below-link-1.tar", "wb").write(tar_bytes([member("lnk", kind=tarfile.SYMTYPE, link="/elsewhere"),
                                               member("lnk/evil.txt", b"evil one\n"), member("ok.txt", b"ok\n")]))
open("below-link-2.tar", "wb").write(tar_bytes([member("lnk", kind=tarfile.SYMTYPE, link="/elsewhere"),
                                               member("lnk/evil.txt", b"evil two\n"), member("ok.txt", b"ok\n")]))
open("below-file.tar", "wb").write(tar_bytes([member("f.txt", b"file\n"), member("f.txt/in.txt", b"in\n")]))
PY
mkdir utf8-names
printf 'cafe\n' > 'utf8-names/café.txt'
(cd utf8-names && bsdtar --format newc -cf ../utf8-name.cpio café.txt)
# Three names of one file in a newc cpio, which sends the data with the last.
mkdir cpio-links
printf 'shared by three names\n' > cpio-links/a
ln cpio-links/a cpio-links/b
ln cpio-links/a cpio-links/c
(cd cpio-links && bsdtar --format newc -cf ../links-newc.cpio a b c)
# Sets of links whose names are stored again: a name of the set stored again
# as a file before the name that carries the data, and the set's first name
# stored again between the set's names (the carrier then names the new file).
python3 - <<'PY'
def newc(members):
    out = b""
    for name, ino, nlink, data in members + [("TRAILER!!!", 0, 1, b"")]:
        encoded = name.encode() + b"\0"
        fields = [ino, 0o100644 if name != "TRAILER!!!" else 0, 0, 0, nlink, 0, len(data), 0, 0, 0, 0,
                  len(encoded), 0]
        header = b"070701" + b"".join(b"%08X" % field for field in fields) + encoded
        out += header + bytes(-len(header) % 4) + data + bytes(-len(data) % 4)
    return out + bytes(-len(out) % 512)

open("links-name-again.cpio", "wb").write(newc([("a", 1, 3, b""), ("b", 1, 3, b""), ("c", 1, 3, b"DDDD"),
                                                 ("b", 2, 1, b"EEEE")]))
open("links-target-again.cpio", "wb").write(newc([("a", 1, 3, b""), ("b", 1, 3, b""), ("a", 2, 1, b""),
                                                   ("c", 1, 3, b"DDDD")]))
PY
# A tar.gz of two gzip members, the tar's second file in the second: one
# whose second member's name is longer than a header's may be, one whose
# second member's header is cut short.
python3 - <<'PY'
import io, struct, tarfile, zlib

def tar_bytes(files):
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w", format=tarfile.USTAR_FORMAT) as tar:
        for name, data in files:
            info = tarfile.TarInfo(name)
            info.size = len(data)
            tar.addfile(info, io.BytesIO(data))
    return buffer.getvalue()

def member(data, name=b""):
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    body = packer.compress(data) + packer.flush()
    flags = 8 if name else 0
    header = b"\x1f\x8b\x08" + bytes([flags]) + bytes(6) + (name + b"\0" if name else b"")
    return header + body + struct.pack("<II", zlib.crc32(data), len(data))

whole = tar_bytes([("first.txt", b"first member\n"), ("second.txt", b"second member\n")])
split = 1024  # the first file's header and data
first = member(whole[:split])
open("long-name-member.tar.gz", "wb").write(first + member(whole[split:], b"n" * (1100 * 1024)))
open("cut-member-header.tar.gz", "wb").write(first + member(whole[split:], b"second")[:7])
PY
# A ZIP whose first member's deflated data is damaged (its first block of a
# kind deflate has not), the second whole: opening the second passes the
# first by its sizes.
python3 - <<'PY'
import zipfile
with zipfile.ZipFile("damaged-first.zip", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("first.bin", bytes(range(256)) * 4096)
    z.writestr("second.txt", "second\n")
data = bytearray(open("damaged-first.zip", "rb").read())
start = 30 + len("first.bin")
data[start] = 0x07  # the last block, of the reserved type 3
open("damaged-first.zip", "wb").write(bytes(data))
PY
# A zisofs image of a file and a second name of it.
mkdir zisofs-link
python3 -c "open('zisofs-link/hz.bin','wb').write(b'hello\n' + bytes(1000000))"
ln zisofs-link/hz.bin zisofs-link/hl.bin
bsdtar -cf zisofs-link.iso --format iso9660 --options zisofs,rockridge -C zisofs-link .
# A GNU ar archive whose member's name is long enough for the long-name table.
printf 'long named member\n' > a-member-with-a-long-name.txt
ar rcS long-names.a a-member-with-a-long-name.txt
# A zisofs image of a file whose last blocks are all zeros.
mkdir zisofs
python3 -c "open('zisofs/tail.bin','wb').write(b'data at the start\n' * 4000 + bytes(300000))"
bsdtar --format=iso9660 --options=zisofs -cf zisofs-tail.iso -C zisofs tail.bin
# bsdtar stores every block; as mkzftree writes it, an all-zero block takes
# no bytes (its two block pointers are equal).
python3 - <<'PY'
import struct, zlib
image = bytearray(open("zisofs-tail.iso", "rb").read())
content = open("zisofs/tail.bin", "rb").read()
body_at = image.index(b"\x37\xe4\x53\x96\xc9\xdb\xd6\x07")
size, header_words, log2 = struct.unpack_from("<IBB", image, body_at + 8)
block = 1 << log2
blocks = (size + block - 1) // block
pointers = [16 + 4 * (blocks + 1)]
data = b""
for n in range(blocks):
    piece = content[n * block:(n + 1) * block]
    packed = b"" if piece.count(0) == len(piece) else zlib.compress(piece)
    data += packed
    pointers.append(pointers[-1] + len(packed))
assert pointers[-1] == pointers[-2], "the last block must be all zeros"
body = bytes(image[body_at:body_at + 16]) + b"".join(struct.pack("<I", p) for p in pointers) + data
sector = 2048
# The file's directory record: its extent is where the body starts.
record = None
for at in range(16 * sector, len(image) - 34):
    if image[at] >= 34 and struct.unpack_from("<I", image, at + 2)[0] == body_at // sector and \
            struct.unpack_from(">I", image, at + 6)[0] == body_at // sector:
        record = at
        break
old_size = struct.unpack_from("<I", image, record + 10)[0]
assert len(body) <= old_size
image[body_at:body_at + old_size] = body + bytes(old_size - len(body))
struct.pack_into("<I", image, record + 10, len(body))
struct.pack_into(">I", image, record + 14, len(body))
open("zisofs-tail.iso", "wb").write(bytes(image))
PY
# A xar archive of the tree.
(cd tree && bsdtar --format=xar -cf ../tree.xar ./*)
# A 7z whose LZMA coder claims a 4 GiB dictionary, which liblzma would
# allocate before it reads a byte.
printf 'small\n' > small.txt
7z a -bd -bso0 -m0=lzma -mhc=off huge-dictionary.7z small.txt >/dev/null
python3 - <<'PY'
import struct, zlib
data = bytearray(open("huge-dictionary.7z", "rb").read())
offset, size = struct.unpack_from("<QQ", data, 12)
start = 32 + offset
header = data[start:start + size]
# The coder's five property bytes: 0x5D, then the dictionary's size.
at = header.index(b"\x05\x5d") + 2
header[at:at + 4] = b"\xff\xff\xff\xff"
data[start:start + size] = header
struct.pack_into("<I", data, 28, zlib.crc32(header))
struct.pack_into("<I", data, 8, zlib.crc32(data[12:32]))
open("huge-dictionary.7z", "wb").write(bytes(data))
PY

# A folder member without a name between two files, which extracting skips
# as damaged; and a ZIP whose second member's header says its names are
# encrypted, which libarchive refuses without giving a reason.
python3 - <<'PY'
import io
import struct
import tarfile
import zipfile

def nameless(header):
    header = bytearray(header)
    header[0:100] = bytes(100)
    header[148:156] = b" " * 8
    header[148:156] = b"%06o\0 " % sum(header)
    return bytes(header)

with open("nameless-folder.tar", "wb") as f:
    for name, kind, data in (("before.txt", tarfile.REGTYPE, b"before\n"), ("x", tarfile.DIRTYPE, b""),
                             ("after.txt", tarfile.REGTYPE, b"after\n")):
        info = tarfile.TarInfo(name)
        info.type = kind
        info.size = len(data)
        header = info.tobuf(tarfile.USTAR_FORMAT)
        f.write((nameless(header) if kind == tarfile.DIRTYPE else header) + data + bytes(-len(data) % 512))
    f.write(bytes(1024))

buffer = io.BytesIO()
with zipfile.ZipFile(buffer, "w") as z:
    z.writestr("a.txt", "first\n")
    z.writestr("b.txt", "second\n")
data = bytearray(buffer.getvalue())
second = data.index(b"PK\x03\x04", 4)
# Encrypted, strongly encrypted, central directory encrypted.
struct.pack_into("<H", data, second + 6, 0x2041)
open("encrypted-names.zip", "wb").write(bytes(data))
PY
