#!/usr/bin/env bash
# Builds Corvanta and every test, then runs the tests under Wine (windows on a
# virtual display). Arguments go to ctest, e.g. ./test.sh -L util -R Status.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
cd "$root"

scripts/build.sh
source scripts/wine-env.sh
wine_env_start "$root/build/wineprefix"
xvfb_start
wine_env_warm_up
wine_env_hold_desktop "$root/build/tests/desktop_keeper.exe"
cd build
# No test is run twice: build/wine-run starts a test program again only when
# Wine failed before the program ran.
ctest --output-on-failure --timeout 300 -j "${JOBS:-$(nproc)}" "$@"
