#!/bin/sh
# Makes the folder tree with link loops that the scan tests read. Runs on the
# host: symbolic links made from inside Wine create nothing.
set -eu
root=$1
rm -rf "$root"
mkdir -p "$root/top/a/b" "$root/top/c"
echo deep > "$root/top/a/b/deep.txt"
echo side > "$root/top/c/side.txt"
ln -s .. "$root/top/a/b/up"
ln -s ../.. "$root/top/a/b/top"
ln -s ../c "$root/top/a/across"
