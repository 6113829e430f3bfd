#!/usr/bin/env bash
# Adds deb-src entries for the Debian archive this machine already uses, so that
# `apt-get source` can fetch the dependencies' source packages.
set -euo pipefail

target=/etc/apt/sources.list.d/corvanta-deb-src.sources
[ -f "$target" ] || [ -f /etc/apt/sources.list.d/corvanta-deb-src.list ] && exit 0

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)

# Take each deb822 stanza signed by Debian's archive key, and each one-line
# "deb" entry of a Debian mirror, and repeat it as deb-src.
tmp=$(mktemp)
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  awk 'BEGIN{RS=""; ORS="\n\n"}
       /Signed-By:[^\n]*debian-archive-keyring/ && /Types:[^\n]*deb/ {
         sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f" >>"$tmp"
done
if [ -f /etc/apt/sources.list ]; then
  grep -E '^deb [^#]*debian' /etc/apt/sources.list | sed 's/^deb /deb-src /' >"$tmp.list" || true
  [ -s "$tmp.list" ] && "${sudo_cmd[@]}" cp "$tmp.list" /etc/apt/sources.list.d/corvanta-deb-src.list
fi
if [ ! -s "$tmp" ] && [ ! -s "$tmp.list" ]; then
  echo "no Debian archive entry found to derive deb-src from" >&2
  exit 1
fi
[ -s "$tmp" ] && "${sudo_cmd[@]}" cp "$tmp" "$target"
rm -f "$tmp" "$tmp.list"
"${sudo_cmd[@]}" apt-get update -qq
