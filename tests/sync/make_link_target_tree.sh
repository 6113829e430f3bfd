#!/bin/sh
# Makes, on the host, a target folder whose "sub" is a symbolic link to a
# folder outside it, and an empty trash for the recycle-bin tests. Symbolic
# links made from inside Wine create nothing.
set -eu
root=$1
trash=$2
rm -rf "$root"
mkdir -p "$root/outside" "$root/target" "$trash/Trash/files" "$trash/Trash/info"
echo outside > "$root/outside/a.txt"
ln -s ../outside "$root/target/sub"
