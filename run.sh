#!/usr/bin/env bash
# Builds Corvanta and runs it under Wine on this display; arguments go to the
# program (e.g. ./run.sh left.txt right.txt, or ./run.sh /report a b --out r.html).
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/build.sh" --target corvanta >&2
source "$root/scripts/wine-env.sh"
wine_env_start "$root/build/wineprefix"
set +e
wine "$root/build/corvanta.exe" "$@"
status=$?
exit $status
