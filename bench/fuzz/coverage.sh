#!/usr/bin/env bash
# How much of each library a set of pictures reaches: runs every file given
# (a folder stands for the files in it, as a fuzzing corpus) once through
# the picture fuzzing's target built with the compiler's source coverage
# (NATIVE_FLAVOUR=coverage of bench/fuzz/build-target.sh, without the
# sanitizers), merges the counts and prints the lines, regions and functions
# reached in each library, grouped by the source folder a file was compiled
# from. Only what the link pulled into the target is counted.
#
#   bench/fuzz/coverage.sh FILE|FOLDER...
#
# JOBS (default 3) runs that many target processes at once. The merged
# profile and the per-file figures stay in a folder under the cache, named
# on the last line.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cache_root=${CORVANTA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/corvanta}
jobs=${JOBS:-3}
[ $# -gt 0 ] || { echo "usage: $0 FILE|FOLDER..." >&2; exit 2; }

# Inputs a target process runs before it ends and writes its counts: a
# process that dies loses only its own.
readonly inputs_per_process=64
# The fuzzing's own limits would end a run here too; without the sanitizers
# an input runs several times faster, so a slow one is given longer.
readonly timeout_seconds=60

build=$(JOBS=$jobs NATIVE_FLAVOUR=coverage "$root/bench/fuzz/build-target.sh")
target="$build/image_fuzz"
out=$(mktemp -d "$cache_root/fuzz-coverage.XXXXXX")
list="$out/inputs"
given=()
for f in "$@"; do
  [ -e "$f" ] && given+=("$f") || echo "[coverage] $f: no such file or folder" >&2
done
[ ${#given[@]} -gt 0 ] || exit 1
find "${given[@]}" -maxdepth 1 -type f -not -name '*.txt' -not -name '*.log' -print0 >"$list"
count=$(tr -cd '\0' <"$list" | wc -c)
echo "[coverage] $count inputs, $jobs processes" >&2

# %m: the processes merge their counts into one file as they end.
export LLVM_PROFILE_FILE="$out/raw-%4m.profraw"
xargs -0 -n "$inputs_per_process" -P "$jobs" \
  "$target" -timeout=$timeout_seconds -rss_limit_mb=4096 <"$list" >"$out/run.log" 2>&1 || true
llvm-profdata-14 merge -sparse "$out"/raw-*.profraw -o "$out/merged.profdata"
llvm-cov-14 export -summary-only -instr-profile="$out/merged.profdata" "$target" >"$out/summary.json"

python3 - "$out/summary.json" "$root" "$count" <<'PY'
import json
import re
import sys

summary_path, root, count = sys.argv[1], sys.argv[2], sys.argv[3]
# A library's own files were compiled in its work folder (<name>-src or
# <name>-build); its installed headers sit in the prefix's include folder.
work = re.compile(r'/work-native-coverage-[0-9a-f]+/([a-z0-9]+)-(?:src|build)/')
header_folders = {'OpenEXR': 'openexr', 'Imath': 'imath', 'libraw': 'libraw', 'webp': 'webp',
                  'jxrlib': 'jxrlib', 'openjpeg-2.5': 'openjpeg'}
installed = re.compile(r'/prefix-native-coverage-[0-9a-f]+/include/(?:([^/]+)/)?')


def library(name):
    found = work.search(name)
    if found:
        return found.group(1)
    found = installed.search(name)
    if found:
        return header_folders.get(found.group(1) or '', 'other headers')
    if name.startswith(root + '/src/'):
        return 'engine'
    if name.startswith(root + '/bench/'):
        return 'fuzz target'
    return None  # the C and C++ libraries' headers


totals = {}
for entry in json.load(open(summary_path))['data'][0]['files']:
    group = library(entry['filename'])
    if group is None:
        continue
    sums = totals.setdefault(group, {k: [0, 0] for k in ('lines', 'regions', 'functions')})
    for kind, figures in sums.items():
        figures[0] += entry['summary'][kind]['covered']
        figures[1] += entry['summary'][kind]['count']


def share(figures):
    return f'{100.0 * figures[0] / figures[1]:5.1f}% of {figures[1]:>7,}' if figures[1] else '    -'


print(f'coverage of {count} inputs')
print(f'{"library":<14} {"lines":>17} {"regions":>17} {"functions":>16}')
for group in sorted((g for g in totals if totals[g]['lines'][1]), key=lambda g: -totals[g]['lines'][1]):
    sums = totals[group]
    print(f'{group:<14} {share(sums["lines"]):>17} {share(sums["regions"]):>17} {share(sums["functions"]):>16}')
PY
echo "[coverage] profile and figures in $out" >&2
