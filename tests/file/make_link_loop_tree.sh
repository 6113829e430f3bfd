#!/bin/sh
# Makes the folder tree with links that the scan tests read. Runs on the
# host: symbolic links made from inside Wine create nothing.
set -eu
root=$1
rm -rf "$root"
mkdir -p "$root/top/a/b" "$root/top/c" "$root/outside"
echo deep > "$root/top/a/b/deep.txt"
echo side > "$root/top/c/side.txt"
echo out > "$root/outside/o.txt"
# Back to a folder above the link, and to the compared root.
ln -s .. "$root/top/a/b/up"
ln -s ../.. "$root/top/a/b/top"
# Above the root: its parent, the folder above that, the file system's root.
ln -s .. "$root/top/parent"
ln -s ../../../.. "$root/top/a/b/far"
ln -s / "$root/top/a/b/disk"
# Into the tree: a folder the scan walks where it lies.
ln -s ../c "$root/top/a/across"
# Out of the tree, to a folder nothing else leads to.
ln -s ../outside "$root/top/out"
