#!/usr/bin/env bash
# Times the parallel folder scan under Wine on a generated tree of 100,000
# files in 1,000 folders (10 top folders of 100 with 100 files each), with
# every enumeration scan_bench knows, at 1, 2, 4 and 8 threads.
#   bench/scan.sh [FOLDER]
# The tree is made in FOLDER when given (and kept), else in a folder of its own
# that is removed at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

"$root/scripts/build.sh" --target scan_bench >&2
exe="$root/build/bench/scan_bench.exe"

if [ -n "${1:-}" ]; then
  data=$1
  mkdir -p "$data"
else
  data=$(mktemp -d "${TMPDIR:-/tmp}/corvanta-scan-bench.XXXXXX")
  trap 'rm -rf "$data"' EXIT
fi
if [ ! -d "$data/tree/top9/sub99" ]; then
  python3 - "$data/tree" <<'PY'
import os, sys
base = sys.argv[1]
for top in range(10):
    for sub in range(100):
        folder = os.path.join(base, f"top{top}", f"sub{sub}")
        os.makedirs(folder, exist_ok=True)
        for n in range(100):
            with open(os.path.join(folder, f"file{n:03d}.dat"), "wb") as out:
                out.write(b"x" * (n % 7))
PY
fi

export TZ=${TZ:-UTC}
source "$root/scripts/wine-env.sh"
wine_env_start "$root/build/wineprefix"
wine_env_warm_up
wine "$exe" "Z:$data/tree" 3 </dev/null | tr -d '\r'
