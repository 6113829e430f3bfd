#!/usr/bin/env bash
# Builds Corvanta and runs it under Wine on this display; arguments go to the
# program (e.g. ./run.sh left.txt right.txt, or ./run.sh /report a b --out r.html).
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/build.sh" --target corvanta >&2
source "$root/scripts/wine-env.sh"
wine_env_start "$root/build/wineprefix"
# Absolute paths of this machine's files become Wine's drive form (Z:\...);
# left as they are, "/tmp/a" would read as the switch "/t".
args=()
for arg in "$@"; do
  if [[ $arg == /* && -e $arg ]]; then
    arg=$(winepath -w "$arg" 2>/dev/null || printf '%s' "$arg")
  fi
  args+=("$arg")
done
set +e
wine "$root/build/corvanta.exe" "${args[@]}"
status=$?
exit $status
