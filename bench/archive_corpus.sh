#!/usr/bin/env bash
# Reads every test archive of libarchive's source package (each .uu under
# libarchive/test, tar/test and cpio/test) as a user would: bsdtar extracts
# it, `/report --content` compares the archive with the extraction, and again
# with one byte of an extracted file flipped. Each archive is named `<name>.tar`,
# so that the program reads it as an archive whatever its format. Prints one
# line per archive and, at the end, the table's counts:
#   clean extraction:   identical / different / refused, and by design
#   failed extraction:  identical (never expected) / different / refused
#   flipped byte:       seen / not seen
# with the longest run, the highest peak memory and what stays different and
# why. A run is stopped after kRunSeconds; a peak above the memory bound of an
# archive reading (2 GiB, kMaxArchiveReadingBytes) plus kWineSlackMiB for Wine
# and the program itself is named.
#   bench/archive_corpus.sh [NAME-FILTER]
# Work files go to $CORVANTA_BENCH_DATA (default ${TMPDIR:-/tmp}/corvanta-bench)/archive-corpus;
# JOBS runs (default 3) go side by side.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

readonly kRunSeconds=60
readonly kBoundMiB=2048
readonly kWineSlackMiB=1024
filter=${1:-}
jobs=${JOBS:-3}

data=${CORVANTA_BENCH_DATA:-${TMPDIR:-/tmp}/corvanta-bench}/archive-corpus
rm -rf "$data"
mkdir -p "$data/work" "$data/settings"

"$root/scripts/install-host-packages.sh" --archive-corpus >&2
"$root/scripts/build.sh" --target corvanta >&2
exe="$root/build/corvanta.exe"

# libarchive's source, as the dependency build fetched it.
version=$(DEPS_FETCH_ONLY=1 "$root/deps/build-deps.sh" 2>/dev/null | awk '$1 == "archive" { print $3 }')
cache=${CORVANTA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/corvanta}
dpkg-source --no-check -x "$cache/sources/libarchive_${version#*:}.dsc" "$data/source" >/dev/null 2>&1 ||
  { echo "cannot unpack libarchive $version from $cache/sources" >&2; exit 1; }

# No hash cache: every member and file is read.
printf '[NORVO]\r\nHashCache=0\r\n' >"$data/settings/corvanta.ini"
export TZ=UTC
source "$root/scripts/wine-env.sh"
# A Wine prefix of its own, beside the data and kept across runs: its
# desktop, started here without a display, must not be the one the window
# tests share.
wine_env_start "${CORVANTA_BENCH_DATA:-${TMPDIR:-/tmp}/corvanta-bench}/archive-corpus-wineprefix"
wine_env_warm_up

# report ARCHIVE FOLDER NAME: runs /report --content and prints
# "<result> <seconds> <peak MiB>", result one of identical, different,
# refused, timeout or exit<N>.
report() {
  local archive=$1 folder=$2 name=$3 status=0 result
  (cd "$data/settings" && /usr/bin/time -f '%e %M' -o "$name.time" \
    timeout -k 5 "$kRunSeconds" wine "$exe" /report "Z:$archive" "Z:$folder" --out "Z:$name.json" \
    --format json --content </dev/null >"$name.out" 2>&1) || status=$?
  case $status in
    0) result=identical ;;
    1) result=different ;;
    3) result=refused ;;
    124 | 137) result=timeout ;;
    *) result=exit$status ;;
  esac
  read -r seconds kib < <(tail -n 1 "$data/settings/$name.time" | awk '{ print $1, $2 }')
  echo "$result $seconds $((kib / 1024))"
}

# one UU: the line of one archive, tab-separated: name, extraction (clean,
# warned or failed), what Windows cannot hold in it, result, seconds, MiB,
# flipped result, seconds, MiB.
one() {
  local uu=$1 area name work archive out
  area=$(basename "$(dirname "$(dirname "$uu")")")
  name="${area}__$(basename "$uu" .uu)"
  work="$data/work/$name"
  mkdir -p "$work/x"
  archive="$work/$name.tar"
  if ! (cd "$work" && uudecode -o "$archive" "$uu") 2>/dev/null; then
    printf '%s\tundecodable\n' "$name"
    return
  fi
  local extraction=clean status=0
  # bsdtar 3.6.2 itself reads some of them without end.
  timeout -k 5 "$kRunSeconds" bsdtar -xf "$archive" -C "$work/x" 2>"$work/bsdtar.err" || status=$?
  # What this file system or this user cannot set (access lists, extended
  # attributes, file flags) leaves the contents whole.
  grep -v -E 'acl|ACL|xattr|Xattr|fflags|file flags|Error exit delayed' "$work/bsdtar.err" >"$work/bsdtar.rest" || true
  if [ $status -ne 0 ] && [ -s "$work/bsdtar.rest" ]; then
    extraction=failed
  elif [ -s "$work/bsdtar.rest" ]; then
    extraction=warned
  fi
  # Kinds a Windows folder cannot hold: symbolic links (a Windows link to a
  # file reads as the file), FIFOs and devices (removed: reading one would
  # wait), names with characters Windows refuses or ending in a dot or blank,
  # and names that differ only in case.
  local cannot=""
  [ -n "$(find "$work/x" -type l -print -quit)" ] && cannot+="links,"
  if [ -n "$(find "$work/x" ! -type f ! -type d ! -type l -print -quit)" ]; then
    cannot+="special,"
    find "$work/x" ! -type f ! -type d ! -type l -delete
  fi
  [ -n "$(find "$work/x" -mindepth 1 \( -name '*[<>:"\\|?*]*' -o -name '*[. ]' -o -name "*[[:cntrl:]]*" \) -print -quit)" ] &&
    cannot+="names,"
  # Names stored in a legacy character set other than the ANSI code page,
  # which bsdtar writes as their bytes: no Windows name holds them so.
  if ! (cd "$work/x" && find . -mindepth 1 -print0 | python3 -c 'import sys; sys.stdin.buffer.read().decode("utf-8")') 2>/dev/null; then
    [[ $cannot == *names,* ]] || cannot+="names,"
  fi
  [ -n "$(find "$work/x" -mindepth 1 -printf '%h/%f\n' | tr '[:upper:]' '[:lower:]' | sort | uniq -d | head -n 1)" ] &&
    cannot+="case,"
  out=$(report "$archive" "$work/x" "$name")
  # One byte of the first non-empty regular file, in the middle, flipped.
  local flipped="-" victim
  victim=$(find "$work/x" -type f -size +0 | LC_ALL=C sort | head -n 1)
  if [ -n "$victim" ]; then
    python3 - "$victim" <<'PY'
import os, sys
path = sys.argv[1]
size = os.path.getsize(path)
with open(path, "r+b") as f:
    f.seek(size // 2)
    byte = f.read(1)[0]
    f.seek(size // 2)
    f.write(bytes([byte ^ 0xFF]))
PY
    flipped=$(report "$archive" "$work/x" "$name.flipped")
  fi
  printf '%s\t%s\t%s\t%s\t%s\n' "$name" "$extraction" "${cannot%,}" "$out" "$flipped" | tr ' ' '\t'
  # Keep what explains a surprise, drop the bulk.
  rm -rf "$work"
}
export -f one report
export data exe kRunSeconds

find "$data/source/libarchive/test" "$data/source/tar/test" "$data/source/cpio/test" -name '*.uu' |
  LC_ALL=C sort | grep -- "$filter" | xargs -P "$jobs" -I{} bash -c 'one "$@"' _ {} >"$data/table.tsv"

python3 - "$data/table.tsv" "$data/settings" "$kBoundMiB" "$kWineSlackMiB" <<'PY'
import collections, json, os, sys
table, settings, bound, slack = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
rows = [line.rstrip("\n").split("\t") for line in open(table, encoding="utf-8") if line.strip()]
counts = collections.Counter()
notes = []
longest = (0.0, "")
highest = (0, "")
for row in sorted(rows):
    name = row[0]
    if row[1] == "undecodable":
        counts["undecodable"] += 1
        continue
    extraction, cannot, result, seconds, mib = row[1], row[2], row[3], float(row[4]), int(row[5])
    flipped = row[6:9] if len(row) >= 9 else ["-"]
    print("\t".join(row))
    longest = max(longest, (seconds, name))
    highest = max(highest, (mib, name))
    if len(flipped) == 3:
        longest = max(longest, (float(flipped[1]), name + " (flipped)"))
        highest = max(highest, (int(flipped[2]), name + " (flipped)"))
    if result in ("timeout",) or (len(flipped) == 3 and flipped[0] == "timeout"):
        notes.append(f"{name}: ran past the time limit")
    if mib > bound + slack:
        notes.append(f"{name}: peak {mib} MiB")
    group = "clean" if extraction == "clean" else "damaged"
    key = result
    if group == "clean" and result != "identical" and cannot:
        key = f"{result}, by design ({cannot})"
    counts[(group, key)] += 1
    if group == "clean" and result != "identical" and not cannot:
        detail = ""
        out = os.path.join(settings, name + ".out")
        if os.path.exists(out):
            lines = [l.strip() for l in open(out, encoding="utf-8", errors="replace") if "error" in l or "cannot" in l]
            detail = lines[0] if lines else ""
        if result == "different":
            try:
                report = json.load(open(os.path.join(settings, name + ".json"), encoding="utf-8"))
                odd = [e for e in report["entries"] if e["status"] != "identical"]
                detail = "; ".join(f'{e["status"]} {(e["left"] or e["right"])["path"]}' for e in odd[:4])
            except (OSError, ValueError, KeyError):
                pass
        notes.append(f"{name}: extracted cleanly, {result}: {detail}")
    if group == "damaged" and result == "identical":
        notes.append(f"{name}: bsdtar {extraction}, yet identical")
    if len(flipped) == 3:
        counts[("flipped", "seen" if flipped[0] in ("different", "refused") else "NOT SEEN")] += 1
        if result == "identical" and flipped[0] != "different":
            notes.append(f"{name}: flipped byte gave {flipped[0]}")
print()
for key in sorted(counts, key=str):
    print(f"{key}: {counts[key]}")
print(f"archives: {len(rows)}; longest run {longest[0]:.1f} s ({longest[1]}); highest peak {highest[0]} MiB ({highest[1]})")
for note in notes:
    print("note:", note)
PY
