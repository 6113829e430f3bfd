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
