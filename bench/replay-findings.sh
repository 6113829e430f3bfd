#!/usr/bin/env bash
# Replays inputs the picture fuzzing found through the shipped program: for
# each file (or each file of a folder, such as a run's DIR/findings), /report
# under Wine on a pair of it and an ordinary picture, stopped after
# $REPLAY_LIMIT seconds (default 60), printing a line a file with the exit
# code, seconds, peak memory and the report's first row
# (bench/replay_findings.py). CORVANTA_EXE=<another corvanta.exe> replays
# through that program instead of this build's.
#   bench/replay-findings.sh FILE|FOLDER...
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
if [ $# -eq 0 ]; then
  echo "usage: bench/replay-findings.sh FILE|FOLDER..." >&2
  exit 2
fi
# Relative paths are the caller's.
paths=()
for path in "$@"; do
  case $path in /*) paths+=("$path") ;; *) paths+=("$OLDPWD/$path") ;; esac
done

exe=${CORVANTA_EXE:-}
if [ -z "$exe" ]; then
  "$root/scripts/build.sh" --target corvanta >&2
  exe="$root/build/corvanta.exe"
fi
limit=${REPLAY_LIMIT:-60}

export TZ=${TZ:-UTC}
source "$root/scripts/wine-env.sh"
wine_env_start "$root/build/wineprefix"
wine_env_warm_up

python3 "$root/bench/replay_findings.py" "$limit" "$exe" "${paths[@]}"
