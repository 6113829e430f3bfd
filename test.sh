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
# Wine failed before the program ran. Most of a test's time is spent waiting
# (on Wine, on windows, on child processes): one test a processor keeps the
# processors less than half busy, so without JOBS three run a processor.
# The resource file shares the virtual display out (cmake/WineTesting.cmake):
# window tests take turns with those that need it alone.
ctest --output-on-failure --timeout 300 -j "${JOBS:-$((3 * $(nproc)))}" \
  --resource-spec-file "$root/build/test-resources.json" "$@"
